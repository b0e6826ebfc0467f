#include "app/my_app.h"

#include "app/app_context.h"
#include "app/device_model.h"
#include "app/home_page.h"
#include "app/navigator.h"
#include "app/style.h"
#include "app/tools.h"
#include "app/unix_signals.h"
#include "chat/tcpserver.h"
#include "downloads/download_server.h"
#include "generated/l10n.h"
#include "platform/advertising_service.h"
#include "platform/device_info_service.h"
#include "platform/platform.h"
#include "platform/service_registry.h"
#include "platform/system_bars_service.h"
#include "service/phone_bridge.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QShortcut>
#include <QVBoxLayout>

#include <csignal>

namespace vexo {

MyApp::MyApp(AppContext& context, QWidget* parent)
    : QWidget(parent), navigator_(new Navigator(this)), home_(nullptr) {
    // The interface's locale is settled before the first screen asks for a text.
    installLocalization(QLocale::system());
    home_ = new MyHomePage(context);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);
    navigator_->setHome(home_);
    if (Tools::isPhone()) {
        dressPhoneScreen(context);
    }
}

void MyApp::dressPhoneScreen(AppContext& context) {
    // The phone's own bars blend into the page, and the layouts are made for an upright screen.
    if (auto* bars = context.services().need<SystemBarsService>("system bars service")) {
        bars->setBarColors(style::pageBackground, true);
        bars->lockPortrait();
    }
    // The phone's back action closes the page on top; on the home page it ends the program the
    // way closing a desktop window does.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Back), this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (navigator_->depth() > 0) {
            navigator_->pop();
        } else {
            home_->controller().backPressed();
        }
    });
}

void MyApp::applyTheme() {
    style::installFonts();
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, style::pageBackground);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, style::primary);
    palette.setColor(QPalette::Link, style::primary);
    QApplication::setPalette(palette);
    QApplication::setFont(style::font(14));
}

void startAdvertising(AppContext& context) {
    if (auto* ads = context.services().need<AdvertisingService>("advertising service")) {
        ads->initialize();
    }
}

MyApp* startApp(QWidget& host) {
    AppContext& context = AppContext::current();
    std::unique_ptr<PhoneBridge> bridge;
    if (currentPlatform() == Platform::android) {
        bridge = initializePhoneService(context);
    } else {
        startHttpServer();
    }
    if (Tools::isPhone()) {
        startAdvertising(context);
    }
    getDeviceModel(context.services().get<DeviceInfoService>(), context.global());

    MyApp::applyTheme();
    auto* app = new MyApp(context, &host);
    if (bridge) {
        bridge.release()->setParent(app);  // it lives as long as the interface
    }
    auto* watcher = new UnixSignals({SIGINT, SIGTERM}, app);
    QObject::connect(watcher, &UnixSignals::received, app, [app](int) {
        app->home()->controller().shutdown();
        QCoreApplication::quit();
    });
    return app;
}

}  // namespace vexo
