#pragma once

#include "app/device_info.h"
#include "app/screen_handle.h"
#include "app/screens_api.h"
#include "history/chat_db.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace vexo {

// The device list's data and what the user does with it. Holds no widgets: the view redraws its
// list area whenever changeCount moves.
class DeviceState final : public QObject, public DeviceScreen {
    Q_OBJECT

  public:
    // Attaches itself to the context's devicekey for as long as it lives; must not outlive that
    // context.
    DeviceState(std::function<void(DeviceInfo&)> onSelect, std::function<void(bool)> onRefresh,
                QObject* parent = nullptr);
    ~DeviceState() override;

    // Moves by one with every change that must become visible; below 1 nothing has been shown.
    int changeCount() const { return changeCount_; }
    // The list shown: a list of its own until the first updateDevices, the registry after it.
    DeviceList& devices() { return *devices_; }
    const QString& selectedAddress() const { return selectedAddress_; }
    // The whole screen is being drawn anew, which forgets the tapped tile.
    void resetSelection() { selectedAddress_.clear(); }

    void updateDevices(DeviceList& list) override;
    // Looks up the newest message exchanged with address and makes it the preview of the
    // devices listed under that address once it arrives.
    void getLatestMessages(const QString& address);
    void newMessage(const Message& message) override;
    void updateLastMessage() override;

    // The user chose device, an entry of devices().
    void tap(DeviceInfo& device);
    // Empties the list shown (the registry itself once it is shown) and asks for a new search.
    void refresh();

  Q_SIGNALS:
    void changeCountChanged(int changeCount);

  private:
    void bump();

    std::function<void(DeviceInfo&)> onSelect_;
    std::function<void(bool)> onRefresh_;
    ScreenHandle<DeviceScreen>& devicekey_;
    DeviceList ownDevices_;
    DeviceList* devices_ = &ownDevices_;
    QString selectedAddress_;
    int changeCount_ = 0;
    // Messages handed over by newMessage, per listed address. A lookup started before the latest
    // of them ran before that message was stored, so its row is older than the preview shown.
    QHash<QString, quint64> received_;
    // Addresses with a lookup in flight, and those asked for again meanwhile: one lookup per
    // peer at a time, so a registry that changes faster than the database answers (a peer
    // renaming itself over and over) cannot queue lookups without end.
    QSet<QString> lookingUp_;
    QSet<QString> lookAgain_;
    chatDB db;  // last: results stop arriving before anything they touch is gone
};

// The preview of a message: a text message as it stands, anything else as the offered file's
// name after "File ".
QString latestMessageText(const QString& type, const QString& content);

// The icon-font code point for a peer's platform code.
char16_t deviceIcon(const QString& code);

}  // namespace vexo
