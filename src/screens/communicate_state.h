#pragma once

#include "app/device_info.h"
#include "app/screens_api.h"
#include "chat/tcpclient.h"
#include "history/chat_db.h"
#include "history/message.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexo {

// What the conversation controller asks of its screen. Dialogs and the file chooser answer
// later through their callbacks; a screen that goes away first simply never answers.
class CommunicateView {
  public:
    virtual ~CommunicateView() = default;
    // answer(true) for "Delete", answer(false) for "Cancel" or a dismissal.
    virtual void showDeleteDialog(std::function<void(bool confirmed)> answer) = 0;
    // answer(true) for "Reconnect", answer(false) for "Cancel" or a dismissal.
    virtual void showConnectFailedDialog(std::function<void(bool reconnect)> answer) = 0;
    virtual void showDragErrorDialog() = 0;
    // One existing file of any type; chosen gets its full path, or nothing when cancelled.
    virtual void openFileChooser(std::function<void(const QString& path)> chosen) = 0;
    // Both act only while the message list is on screen.
    virtual void scrollToEndAnimated() = 0;
    virtual void jumpToEnd() = 0;
    virtual void clearInput() = 0;
    // Draws the whole screen anew: the welcome view or the talk area, chosen by the peer's name.
    virtual void redraw() = 0;
};

// The conversation's controller: the chosen peer, the one outgoing chat connection and the
// messages on show. It holds no widgets; its view draws from it and forwards the user's actions.
// While it lives, the conversation handle of the context resolves to it.
class CommunicateState final : public QObject, public ConversationScreen {
    Q_OBJECT

  public:
    using EventCallback = std::function<void(const QString& event, const QString& value)>;

    static constexpr int kScrollAfterLoadMs = 200;
    static constexpr int kScrollDurationMs = 200;
    static constexpr int kJumpAfterAppendMs = 500;

    // view must outlive the state. chatPort is the peers' chat port (tests use their own).
    CommunicateState(CommunicateView& view, EventCallback onEvent,
                     quint16 chatPort = TCPClient::kPort, QObject* parent = nullptr);
    // Logs the end of the conversation screen and closes the connection.
    ~CommunicateState() override;

    // The screen was shown for the first time; device is the one a phone page was opened for.
    void firstShow(const std::optional<DeviceInfo>& device);

    int changeCount() const { return changeCount_; }
    // The change count of the last change that did more than add messages at the end: a view
    // that has drawn every change since then only needs to draw the messages added after the
    // ones it shows.
    int replacedAt() const { return replacedAt_; }
    const QList<Message>& messages() const { return messages_; }
    // The registry's current entry for the chosen peer, so a renamed peer shows its new name;
    // once the registry no longer holds it, the entry as last seen.
    DeviceInfo peer() const;
    TCPClient& client() { return client_; }
    chatDB& db() { return db_; }
    const QString& version() const { return version_; }

    void getVersion();
    void connectResult(const QString& name, const QString& address, bool success);

    // ConversationScreen
    void upDateConnect(DeviceInfo& device) override;
    void upDateMessage(const Message& message) override;
    void redraw() override;

    void getDBMessages();
    void sendText(const QString& text);
    void sendFile(const QString& path);
    void chooseFile();
    // iOS: one image from the photo library, offered like a chosen file.
    void choosePhoto();
    void dropFile(const QStringList& items);
    void showDeleteDialog();
    void showConnectFailedDialog();
    void showDragErrorDialog();

  Q_SIGNALS:
    // messages changed in a way that must show.
    void changeCountChanged(int changeCount);

  private:
    // Announces messages_ as replaced (a load, a clear) or as grown at its end.
    void changed();
    void appended();
    void scheduleJumpToEnd();
    void connectTo(const QString& name, const QString& address);
    // The sent message for content of type, addressed to the peer.
    Message outgoing(const QString& type, const QString& content) const;
    // Stores a sent message; done learns whether the insert succeeded.
    void storeSent(const Message& message, std::function<void(bool stored)> done);
    void raise(const QString& event, const QString& value);

    CommunicateView& view_;
    EventCallback onEvent_;
    int changeCount_ = 0;
    int replacedAt_ = 0;
    QList<Message> messages_;
    // Paths of files offered whose insert has not answered yet.
    QStringList unconfirmedOffers_;
    // The peer is found in the registry by address at each use rather than held by reference:
    // a refresh empties the registry and a leave notice removes entries, either of which would
    // leave a reference dangling.
    mutable DeviceInfo peer_;
    TCPClient client_;
    chatDB db_;
    QString version_;
    // Identifies the latest history load; the results of an earlier one are dropped.
    quint64 loadSerial_ = 0;
    bool loading_ = false;
    // Messages received while the latest load runs. Each one's insert was asked for after the
    // load's query, so the load cannot hold it; it is shown again after the loaded rows.
    QList<Message> receivedWhileLoading_;
};

}  // namespace vexo
