#include "app/my_app.h"

#include "app/app_context.h"
#include "app/device_model.h"
#include "app/home_page.h"
#include "app/navigator.h"
#include "app/style.h"
#include "app/unix_signals.h"
#include "chat/tcpserver.h"
#include "downloads/download_server.h"
#include "generated/l10n.h"
#include "platform/device_info_service.h"
#include "platform/platform.h"
#include "platform/service_registry.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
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

MyApp* startApp(QWidget& host) {
    AppContext& context = AppContext::current();
    if (currentPlatform() != Platform::android) {
        startHttpServer();
    }
    getDeviceModel(context.services().get<DeviceInfoService>(), context.global());

    MyApp::applyTheme();
    auto* app = new MyApp(context, &host);
    auto* watcher = new UnixSignals({SIGINT, SIGTERM}, app);
    QObject::connect(watcher, &UnixSignals::received, app, [app](int) {
        app->home()->controller().shutdown();
        QCoreApplication::quit();
    });
    return app;
}

}  // namespace vexo
