/*
 * Drives the home screen's network side. firstShow starts the chat server and the discovery agent,
 * or leaves them to the background service on Android. It also ties the application's end and the
 * desktop window's close to shutdown. Discovery datagrams become registry updates, and chat frames
 * become stored messages passed to whichever screens resolve. shutdown runs once behind shutDown_,
 * and firstShow does nothing after it, so a late show cannot restart what was stopped. Deferred
 * callbacks guard against a destroyed or shut-down controller.
 */
#include "app/home_controller.h"

#include "app/app_context.h"
#include "app/discovery_record.h"
#include "app/operator_settings.h"
#include "app/tools.h"
#include "chat/chat_frames.h"
#include "chat/tcpserver.h"
#include "discovery/ssdp.h"
#include "generated/l10n.h"
#include "platform/service_registry.h"
#include "platform/share_service.h"
#include "platform/store_review_service.h"
#include "platform/url_launcher_service.h"
#include "platform/window_close_service.h"
#include "platform/window_service.h"
#include "service/phone_bridge.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace vexo {

Message receivedMessage(const QString& address, const QString& text) {
    QString error;
    const std::optional<ChatFrame> frame = parseChatFrame(text, error);
    if (!frame) {
        // The exception leaves tcpServerResult and reaches the chat server's callback, which then
        // sends no reply for this frame.
        throw std::runtime_error(error.toStdString());
    }
    Message message;
    message.ipAddress = address;
    message.type = frame->type;
    message.content = frame->content;
    message.datetime = currentTimeText();
    // For frame type "2" the content is treated as a path, and sourceName takes its last
    // component.
    if (frame->type == QLatin1String("2")) {
        message.sourceName = lastPathComponent(frame->content);
    }
    message.status = QStringLiteral("0");
    return message;
}

HomeController::HomeController(AppContext& context, HomeView& view,
                               std::unique_ptr<TCPServer> server, QObject* parent)
    : QObject(parent),
      context_(context),
      view_(view),
      server_(server ? std::move(server) : std::make_unique<TCPServer>()) {
    db_.initDB();
}

HomeController::~HomeController() {
    shutdown();
    if (auto* closing = context_.services().get<WindowCloseService>(); closing && shown_) {
        closing->setCloseHandler({});
    }
}

void HomeController::firstShow() {
    // shown_ makes later shows no-ops; shutDown_ keeps a show after shutdown from restarting the
    // server or discovery.
    if (shown_ || shutDown_) {
        return;
    }
    shown_ = true;
    // On Android the background service runs the chat server and discovery.
    if (!onAndroid()) {
        server_->start([this](int kind, const QString& address, const QString& text) {
            tcpServerResult(kind, address, text);
        });
        context_.deviceSSDP().start(
            [this](const QString& text, const QString& address) { foundServer(text, address); });
    }
    observeLifecycle();
    // The view may run the callback after this controller is destroyed; the QPointer turns that
    // case into a no-op.
    QPointer<HomeController> self(this);
    view_.afterFirstFrame([self] {
        if (self && !Tools::isPhone()) {
            self->setWindowsSize();
        }
    });
    if (!Tools::isPhone()) {
        if (auto* closing = context_.services().get<WindowCloseService>()) {
            closing->setCloseHandler([this] { return windowCloseHandler(); });
        }
    }
}

void HomeController::foundServer(const QString& text, const QString& address) {
    updateDiscoveryRecord(context_.listDevices(), context_.devicekey(), text, address);
}

void HomeController::tcpServerResult(int kind, const QString& address, const QString& text) {
    // Only data events are acted on; the server's other kinds are ignored.
    if (kind != TCPServer::kData) {
        return;
    }
    const Message message = receivedMessage(address, text);
    // The message is stored whether or not a screen resolves; each screen is told only if it
    // currently resolves.
    db_.insertMessage(message);
    if (DeviceScreen* devices = context_.devicekey().resolve()) {
        devices->newMessage(message);
    }
    if (ConversationScreen* conversation = context_.commukey().resolve()) {
        conversation->upDateMessage(message);
    }
}

void HomeController::processDownload(const QString& event, const QString& value) {
    if (onAndroid()) {
        // The service's download server serves the files; whatever the event, it decides.
        sendServiceEvent(context_, event, {{QStringLiteral("file"), value}});
        return;
    }
    // Off Android only addDownload acts; other events are dropped.
    if (event == QLatin1String("addDownload")) {
        context_.listDownloads().append(value);
    }
}

bool HomeController::backPressed() {
    // Shuts down at once but closes the page only kPageCloseDelayMs (200 ms) later; returning true
    // reports the back action as handled.
    shutdown();
    QPointer<HomeController> self(this);
    QTimer::singleShot(kPageCloseDelayMs, this, [self] {
        if (self) {
            self->view_.closeTopPage();
        }
    });
    return true;
}

bool HomeController::windowCloseHandler() {
    return backPressed();
}

void HomeController::setWindowsSize() {
    auto* window = context_.services().need<WindowService>("window service");
    if (!window) {
        return;
    }
    // Equal minimum and maximum sizes fix the window at 759 by 600.
    const QSize size(kWindowWidth, kWindowHeight);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->setFullScreen(false);
}

void HomeController::shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // On Android the stop goes to the service; elsewhere the agent stops before the chat server
    // closes.
    if (onAndroid()) {
        sendServiceEvent(context_, QStringLiteral("stopService"));
    } else {
        context_.deviceSSDP().stop();
        server_->close();
    }
    db_.closeDB();
    stopObservingLifecycle();
}

void HomeController::refresh() {
    // The list is emptied at once and refills only from answers to the new search; the device
    // screen is not notified here.
    context_.listDevices().clear();
    if (onAndroid()) {
        sendServiceEvent(context_, QStringLiteral("search"));
    } else {
        context_.deviceSSDP().search();
    }
}

void HomeController::desktopSelection(DeviceInfo& device) {
    if (ConversationScreen* conversation = context_.commukey().resolve()) {
        conversation->upDateConnect(device);
    }
    if (ConversationScreen* conversation = context_.commukey().resolve()) {
        conversation->redraw();
    }
}

void HomeController::desktopConversationEvent(const QString& event, const QString& value) {
    // On desktop a new message refreshes the previews; every other event goes to processDownload.
    if (event == QLatin1String("newMessage")) {
        if (DeviceScreen* devices = context_.devicekey().resolve()) {
            devices->updateLastMessage();
        }
        return;
    }
    processDownload(event, value);
}

void HomeController::phoneConversationEvent(const QString& event, const QString& value) {
    // On phones newMessage is dropped here, because the previews refresh when the conversation
    // page closes.
    if (event != QLatin1String("newMessage")) {
        processDownload(event, value);
    }
}

void HomeController::drawn() {
    // The timer's context is this, so it never fires after destruction; the shutDown_ check covers
    // a shutdown without destruction.
    QTimer::singleShot(kSearchDelayMs, this, [this] {
        // The home page is not shown again after the shutdown; neither is the agent searching.
        if (shutDown_) {
            return;
        }
        if (onAndroid()) {
            // Each one starts the service's agent anew.
            sendServiceEvent(context_, QStringLiteral("startSearch"));
        } else {
            context_.deviceSSDP().search();
        }
    });
}

void HomeController::openSocialPage() {
    auto* urls = context_.services().need<UrlLauncherService>("url launcher service");
    if (!urls) {
        return;
    }
    urls->openUrl(QUrl(QString::fromLatin1(operator_settings::socialPageAddress)));
}

void HomeController::rateApp() {
    const Platform platform = currentPlatform();
    if (platform != Platform::android && platform != Platform::ios) {
        return;
    }
    auto* store = context_.services().need<StoreReviewService>("store review service");
    if (!store) {
        return;
    }
    store->openStoreListing(QString::fromLatin1(platform == Platform::android
                                                    ? operator_settings::androidPackageId
                                                    : operator_settings::iosAppStoreId));
}

void HomeController::shareApp() {
    auto* share = context_.services().need<ShareService>("share service");
    if (!share) {
        return;
    }
    share->share(S::of().sharereason());
}

bool HomeController::onAndroid() {
    return currentPlatform() == Platform::android;
}

void HomeController::observeLifecycle() {
    // The application being torn down is the one lifecycle notice that matters here: the
    // services keep running while the window is in the background.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The connection is kept so stopObservingLifecycle can drop it; if shutdown already ran,
        // this call returns at once.
        lifecycle_ = connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
    }
}

void HomeController::stopObservingLifecycle() {
    disconnect(lifecycle_);
}

}  // namespace vexo
