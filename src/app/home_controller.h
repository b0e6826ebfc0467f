#pragma once

#include "app/device_info.h"
#include "history/chat_db.h"
#include "history/message.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class TCPServer;

// What the home controller asks of the home page that shows it.
class HomeView {
  public:
    virtual ~HomeView() = default;
    // Runs done once, after the page's next frame has been drawn.
    virtual void afterFirstFrame(std::function<void()> done) = 0;
    // Closes the topmost page of the home page's navigation.
    virtual void closeTopPage() = 0;
};

// The logic of the home screen: starts the chat server and discovery when the home page is first
// shown, turns what they report into registry changes, stored messages and screen updates, puts
// offered files into the download list, fixes the desktop window and runs the shutdown sequence
// when the program is left. On Android the background service runs the network side instead, and
// the controller asks it for searches, offered files and its end through service events.
class HomeController final : public QObject {
    Q_OBJECT

  public:
    static constexpr int kWindowWidth = 759;
    static constexpr int kWindowHeight = 600;
    static constexpr int kSearchDelayMs = 2000;
    static constexpr int kPageCloseDelayMs = 200;

    // server: the chat server to run (null: the one on the chat port of every IPv4 address).
    HomeController(AppContext& context, HomeView& view, std::unique_ptr<TCPServer> server = nullptr,
                   QObject* parent = nullptr);
    // The removal of the home screen: the shutdown sequence.
    ~HomeController() override;

    void firstShow();
    void foundServer(const QString& text, const QString& address);
    // Throws when a frame cannot be read, so the chat server sends no reply for it.
    void tcpServerResult(int kind, const QString& address, const QString& text);
    void processDownload(const QString& event, const QString& value);
    bool backPressed();
    bool windowCloseHandler();
    void setWindowsSize();
    // Stops discovery (peers hear the leave notice), the chat server and the database. Runs at
    // most once: the window's close, the back action, a signal and the end of the application
    // may all ask for it.
    void shutdown();
    bool isShutDown() const { return shutDown_; }

    // The home page's wired actions.
    void refresh();
    void desktopSelection(DeviceInfo& device);
    void desktopConversationEvent(const QString& event, const QString& value);
    void phoneConversationEvent(const QString& event, const QString& value);
    // The home page has been drawn: a search follows two seconds later.
    void drawn();

    // The phone menu's entries that reach the platform.
    void openSocialPage();  // "Facebook"
    void rateApp();         // "Rate App": the store's review form on phones, nothing elsewhere
    void shareApp();        // "Share App"

    TCPServer& server() { return *server_; }
    chatDB& db() { return db_; }

  private:
    static bool onAndroid();
    void observeLifecycle();
    void stopObservingLifecycle();

    AppContext& context_;
    HomeView& view_;
    chatDB db_;
    std::unique_ptr<TCPServer> server_;
    QMetaObject::Connection lifecycle_;
    bool shown_ = false;
    bool shutDown_ = false;
};

// The received message as it is stored and shown; throws std::runtime_error when text is not a
// chat frame.
Message receivedMessage(const QString& address, const QString& text);

}  // namespace vexo
