// The whole desktop program, as the user starts it, with a line of commands on standard input
// so a test can see what its device list holds and close its window:
//   devices  prints "devices: NAME@ADDRESS=PREVIEW|..." (the registry the device list shows)
//   close    closes the window as its close button does
#include "app/app_context.h"
#include "app/my_app.h"
#include "app/console.h"
#include "host/main_window.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::MainWindow window(vexo::processServices());
    window.setContent(vexo::startApp(window));
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (command == "devices") {
                QStringList parts;
                for (const vexo::DeviceInfo& d : vexo::context().listDevices()) {
                    parts << d.deviceName + u'@' + d.ipAddress + u'=' + d.lastMessage;
                }
                vexo::console(QStringLiteral("devices: ") + parts.join(u'|'));
            } else if (command == "close") {
                window.close();
            }
        }
    });
    return QApplication::exec();
}
