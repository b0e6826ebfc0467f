#include "app/app_context.h"
#include "app/device_model.h"
#include "app/home_window.h"
#include "downloads/download_server.h"
#include "generated/l10n.h"
#include "host/qt_services.h"
#include "platform/device_info_service.h"
#include "platform/platform.h"
#include "platform/service_registry.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::ServiceRegistry& services = vexo::processServices();
    vexo::registerDesktopServices(services);
    // A phone's background service runs its own; everywhere else the program serves offers.
    if (vexo::currentPlatform() != vexo::Platform::android) {
        vexo::startHttpServer();
    }
    vexo::getDeviceModel(services.get<vexo::DeviceInfoService>(), vexo::global());
    vexo::installLocalization(QLocale::system());

    vexo::HomeWindow window;
    window.show();
    return QApplication::exec();
}
