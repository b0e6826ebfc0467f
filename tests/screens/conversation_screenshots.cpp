// Draws the conversation pane in its main states, and the about page, and saves pictures of the
// screen, so the screens can be looked at (under Xvfb, for example). Not a test: it decides
// nothing.
//   conversation_screenshots OUTPUT_DIR
#include "app/app_context.h"
#include "app/style.h"
#include "history/chat_db.h"
#include "platform/databases_path_service.h"
#include "platform/service_registry.h"
#include "screens/about_widget.h"
#include "screens/communicate_widget.h"
#include "support/fake_services.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

using namespace vexo;

// A path service that returns whatever directory main gives it, here a temporary one that is
// removed when main returns.
class TempDatabases final : public DatabasesPathService {
  public:
    QString directory;
    QString databasesPath() override { return directory; }
};

// A nested event loop for the given time, so drawing, connection attempts and history loads can
// progress before a picture is taken.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(const QWidget& window, const QString& file) {
    // The whole screen around the window, so dialogs in their own windows are in the picture.
    const QRect area = window.frameGeometry().adjusted(0, 0, 40, 40);
    const QPixmap picture =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // A picture that cannot be saved is reported on stderr; the other pictures are still taken.
    if (!picture.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an output directory the program prints its usage and exits with code 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: conversation_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the output directory, including any missing parents.
    QDir().mkpath(out.path());
    style::installFonts();

    QTemporaryDir databases;
    ServiceRegistry registry;
    auto paths = std::make_shared<TempDatabases>();
    paths->directory = databases.path();
    registry.add<DatabasesPathService>(QStringLiteral("paths"), paths);
    registry.add<PackageInfoService>(QStringLiteral("package"),
                                     std::make_shared<testing::FakePackageInfo>());
    AppContext context(registry);
    // Installed before any widget is built, so the pane and the about page find the services
    // registered above.
    AppContext::install(&context);

    // A loopback port where nothing listens stands for the peer's chat server.
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    // No peer, so the pane opens on the welcome view for the first picture.
    auto pane = std::make_unique<CommunicateWidget>(std::nullopt, nullptr, nullptr, port);
    pane->move(0, 0);
    pane->resize(519, 600);
    pane->show();
    pause(600);
    shoot(*pane, out.filePath(QStringLiteral("welcome.png")));

    // A second handle on the same database directory, used to seed the conversation the pane will
    // load.
    chatDB db(paths.get());
    db.initDB();
    const QString peer = QStringLiteral("127.0.0.3");
    // A received message names the peer as sender; a sent one leaves the sender empty and names
    // the peer as destination. Type "1" is a text and "2" a file.
    auto message = [&](bool received, const QString& type, const QString& content) {
        Message m;
        m.ipAddress = received ? peer : QString();
        m.destIP = received ? QString() : peer;
        m.type = type;
        m.content = content;
        m.status = QStringLiteral("0");
        db.insertMessage(m);
    };
    message(true, QStringLiteral("1"), QStringLiteral("Hi, are you there?"));
    message(false, QStringLiteral("1"), QStringLiteral("Yes"));
    message(true, QStringLiteral("1"),
            QStringLiteral("Here is the report with the figures we talked about this morning; "
                           "the second part follows tomorrow."));
    message(true, QStringLiteral("2"), QStringLiteral("quarterly report 2024.pdf"));
    message(false, QStringLiteral("2"), QStringLiteral("holiday-photos.zip"));
    message(false, QStringLiteral("1"), QStringLiteral("Thanks!\nTwo lines, too."));
    message(true, QStringLiteral("1"),
            QStringLiteral(
                "Checksum: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"));
    // The peer is added to the registry and chosen, then the pane is redrawn so the talk area
    // replaces the welcome view.
    context.listDevices().append(
        DeviceInfo{QStringLiteral("Office laptop"), peer, QStringLiteral("01"), QString()});
    pane->state().upDateConnect(context.listDevices().last());
    pane->state().redraw();
    // A longer pause lets the history load and the failed connection attempt finish before the
    // picture.
    pause(1200);
    shoot(*pane, out.filePath(QStringLiteral("conversation.png")));

    // Each entry opens one dialog; the picture is named after it.
    const std::pair<const char*, std::function<void()>> dialogs[] = {
        {"dialog_delete.png", [&] { pane->state().showDeleteDialog(); }},
        {"dialog_connect_failed.png", [&] { pane->state().showConnectFailedDialog(); }},
        {"dialog_drag_error.png", [&] { pane->state().showDragErrorDialog(); }},
    };
    for (const auto& [file, open] : dialogs) {
        open();
        pause(400);
        shoot(*pane, out.filePath(QString::fromLatin1(file)));
        // The open dialog is a child of the pane; rejecting it closes it before the next one
        // opens.
        if (auto* dialog = pane->findChild<QDialog*>()) {
            dialog->reject();
        }
        pause(200);
    }
    // The pane is destroyed so only the about page is on screen in the last picture.
    pane.reset();

    AboutWidget about;
    about.move(0, 0);
    about.resize(400, 720);
    about.show();
    pause(600);
    shoot(about, out.filePath(QStringLiteral("about.png")));

    db.closeDB();
    // The context is uninstalled before it goes out of scope at the end of main.
    AppContext::install(nullptr);
    QTextStream(stdout) << "pictures in " << out.absolutePath() << '\n';
    return 0;
}
