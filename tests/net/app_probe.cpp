// The whole desktop program, as the user starts it, with a line of commands on standard input
// so a test can see what its device list holds and close its window:
//   devices  prints "devices: NAME@ADDRESS=PREVIEW|..." (the registry the device list shows)
//   close    closes the window as its close button does
#include "stdin_commands.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/my_app.h"
#include "host/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::MainWindow window(vexo::processServices());
    window.setContent(vexo::startApp(window));
    window.show();

    vexo::testing::StdinCommands commands(
        [&window](const std::string& command) {
            if (command == "devices") {
                QStringList parts;
                for (const vexo::DeviceInfo& d : vexo::context().listDevices()) {
                    parts << d.deviceName + u'@' + d.ipAddress + u'=' + d.lastMessage;
                }
                vexo::console(QStringLiteral("devices: ") + parts.join(u'|'));
            } else if (command == "close") {
                window.close();
            }
        },
        {});
    return QApplication::exec();
}
