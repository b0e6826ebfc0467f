// The whole desktop program, as the user starts it, with a line of commands on standard input
// so a test can see what its device list holds and close its window:
//   devices  prints "devices: NAME@ADDRESS=PREVIEW|..." (the registry the device list shows)
//   close    closes the window as its close button does
//   select ADDRESS   chooses that listed device, as a tap on its tile does
//   send TEXT        sends a text to the chosen device, as Enter in the input field does
//   type TEXT        types TEXT into the input field and presses Enter there
//   dialogs          prints "dialogs: TITLE/CONTENT;... input: TEXT", the dialogs open over the
//                    conversation and what its input field holds
//   offer PATH       offers a file to the chosen device, as the file chooser does
//   links            prints "link: URL" for each received file shown in the conversation
//   stall            prints "stall: MS ms, busy MS ms": the longest the event loop was held up
//                    since the last "stall" (or the start), and the longest the thread itself
//                    ran between two turns of the loop; starts measuring anew
#include "loop_latency.h"
#include "stdin_commands.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "host/main_window.h"
#include "screens/alert_dialog.h"
#include "screens/communicate_widget.h"
#include "screens/message_items.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEXO"));
    QApplication::setApplicationVersion(QStringLiteral(VEXO_VERSION));

    vexo::MainWindow window(vexo::processServices());
    vexo::MyApp* root = vexo::startApp(window);
    window.setContent(root);
    window.show();

    vexo::testing::LoopLatency latency;
    vexo::testing::StdinCommands commands(
        [&window, root, &latency](const std::string& line) {
            const QString text = QString::fromStdString(line);
            const QString command = text.section(u' ', 0, 0);
            const QString argument = text.section(u' ', 1);
            vexo::MyHomePage* home = root->home();
            vexo::CommunicateWidget* pane = home->conversationPane();
            vexo::CommunicateState& conversation = pane->state();
            auto* input = pane->findChild<QLineEdit*>(QStringLiteral("input"));
            if (command == u"devices") {
                QStringList parts;
                for (const vexo::DeviceInfo& d : vexo::context().listDevices()) {
                    parts << d.deviceName + u'@' + d.ipAddress + u'=' + d.lastMessage;
                }
                vexo::console(QStringLiteral("devices: ") + parts.join(u'|'));
            } else if (command == u"close") {
                window.close();
            } else if (command == u"select") {
                for (vexo::DeviceInfo& d : vexo::context().listDevices()) {
                    if (d.ipAddress == argument) {
                        home->controller().desktopSelection(d);
                        break;
                    }
                }
            } else if (command == u"send") {
                conversation.sendText(argument);
            } else if (command == u"type" && input) {
                input->setText(argument);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(input, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(input, &release);
            } else if (command == u"dialogs") {
                QStringList open;
                for (const vexo::AlertDialog* dialog : pane->findChildren<vexo::AlertDialog*>()) {
                    if (dialog->isVisible()) {
                        open << dialog->title() + u'/' + dialog->content();
                    }
                }
                vexo::console(QStringLiteral("dialogs: ") + open.join(u';') +
                              QStringLiteral(" input: ") + (input ? input->text() : QString()));
            } else if (command == u"offer") {
                conversation.sendFile(argument);
            } else if (command == u"stall") {
                const auto stall = latency.take();
                vexo::console(QStringLiteral("stall: %1 ms, busy %2 ms")
                                  .arg(stall.ms, 0, 'f', 1)
                                  .arg(stall.busyMs, 0, 'f', 1));
            } else if (command == u"links") {
                for (const vexo::Message& m : conversation.messages()) {
                    if (m.type == u"2" && m.destIP.isEmpty()) {
                        vexo::console(
                            QStringLiteral("link: ") +
                            vexo::downloadUrl(m.ipAddress, m.content).toString(QUrl::FullyEncoded));
                    }
                }
            }
        },
        {});
    return QApplication::exec();
}
