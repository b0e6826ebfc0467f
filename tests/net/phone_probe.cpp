// The whole program as it runs on Android: the interface in the window and the background
// service on a thread of its own, each with its own context and native services. Commands on
// standard input, one per line:
//   devices  prints "devices: NAME@ADDRESS=PREVIEW|..." (the interface's registry)
//   stop     runs the home page's shutdown, which ends the background service
//   close    closes the window
#include "stdin_commands.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "host/main_window.h"
#include "host/qt_services.h"
#include "platform/platform.h"
#include "platform/service_registry.h"
#include "service/service_runner.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::setPlatform(vexo::Platform::android);
    // The service's own native services: the device's name and the stored preferences.
    auto runner = std::make_shared<vexo::ThreadServiceRunner>([](vexo::ServiceRegistry& own) {
        own.add<vexo::DeviceInfoService>(QStringLiteral("vexo/device_info"),
                                         std::make_shared<vexo::QtDeviceInfoService>());
        own.add<vexo::PreferencesService>(QStringLiteral("vexo/preferences"),
                                          std::make_shared<vexo::QtPreferencesService>());
    });
    vexo::processServices().add<vexo::BackgroundServiceRunner>(
        QStringLiteral("vexo/background_service"), runner);

    vexo::MainWindow window(vexo::processServices());
    vexo::MyApp* root = vexo::startApp(window);
    window.setContent(root);
    window.show();

    vexo::testing::StdinCommands commands(
        [&window, root](const std::string& line) {
            const QString command = QString::fromStdString(line).section(u' ', 0, 0);
            if (command == u"devices") {
                QStringList parts;
                for (const vexo::DeviceInfo& d : vexo::context().listDevices()) {
                    parts << d.deviceName + u'@' + d.ipAddress + u'=' + d.lastMessage;
                }
                vexo::console(QStringLiteral("devices: ") + parts.join(u'|'));
            } else if (command == u"stop") {
                root->home()->controller().shutdown();
            } else if (command == u"close") {
                window.close();
            }
        },
        {});
    const int code = QApplication::exec();
    // No event loop carries the service's end any more: take it down before the process ends.
    runner->stopAndWait();
    return code;
}
