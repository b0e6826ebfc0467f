#pragma once

#include "app/device_info.h"
#include "screens/communicate_state.h"
#include "screens/conversation_sizes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace vexo {

class MessageList;

// The conversation screen: a welcome and help text until a peer is chosen, then the talk area
// with the peer's name, the messages, and a bar to type a text or offer a file. On desktops it is
// the right-hand pane of the window; on phones a page opened for one device.
class CommunicateWidget final : public QWidget, public CommunicateView {
    Q_OBJECT

  public:
    using EventCallback = CommunicateState::EventCallback;

    // chatPort: the peers' chat port (tests use one of their own).
    CommunicateWidget(std::optional<DeviceInfo> device, EventCallback onEvent,
                      QWidget* parent = nullptr, quint16 chatPort = TCPClient::kPort);
    ~CommunicateWidget() override;

    CommunicateState& state() { return *state_; }

    // Draws the whole screen anew; in the talk area the history is reloaded shortly after.
    void rebuild();

    // CommunicateView
    void showDeleteDialog(std::function<void(bool confirmed)> answer) override;
    void showConnectFailedDialog(std::function<void(bool reconnect)> answer) override;
    void showDragErrorDialog() override;
    void openFileChooser(std::function<void(const QString& path)> chosen) override;
    void scrollToEndAnimated() override;
    void jumpToEnd() override;
    void clearInput() override;
    void redraw() override { rebuild(); }

    static constexpr int kLoadAfterDrawingMs = 200;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildWelcome();
    QWidget* buildTalkArea();
    QWidget* buildHeader();
    // Phones: the page's title bar with the peer's name, the back button and, in the talk area,
    // the delete button.
    QWidget* buildPhoneTitleBar(bool withDelete);
    // iOS: the file button's menu of "File" and "Photo".
    void openFileMenu(QWidget* anchor);
    QWidget* buildBottomBar();

    const std::optional<DeviceInfo> device_;
    const ConversationSizes sizes_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    QPointer<MessageList> list_;
    QPointer<QLineEdit> input_;
    bool shown_ = false;
    std::unique_ptr<CommunicateState> state_;  // last: goes first, while the screen still stands
};

}  // namespace vexo
