// Draws the phone layout, home page (also halfway through a pull), its menu and a conversation
// page, as Android, iOS or an iPad, and saves pictures of the screen, so they can be looked at
// under Xvfb with a screen of the phone's size. Not a test: it decides nothing. iOS runs discovery
// in the interface, so the program runs in a network namespace of its own holding only loopback
// (root needed).
//   phone_screenshots OUTPUT_DIR android|ios|ipad
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/home_title_bar.h"
#include "app/navigator.h"
#include "app/style.h"
#include "chat/tcpserver.h"
#include "history/chat_db.h"
#include "platform/service_registry.h"
#include "screens/communicate_widget.h"
#include "screens/device_state.h"
#include "screens/device_widget.h"
#include "support/fake_advertising.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"
#include "support/private_network.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

using namespace vexo;

// Runs a local event loop for ms milliseconds, so timers, layout and painting all proceed between
// the steps of the run.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves a picture of the screen that window is on. A failed save is only reported on stderr, and
// the run carries on.
void shoot(const QWidget& window, const QString& file) {
    // The whole screen, so the menu in its own window is in the picture.
    const QPixmap picture = window.screen()->grabWindow(0);
    if (!picture.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    }
}

}  // namespace

// Returns 2 when the private network is missing or the usage is wrong. Otherwise it returns 0,
// even if some picture could not be saved.
int main(int argc, char** argv) {
    // Checked before QApplication exists, so nothing is drawn or bound without the private
    // network. The reason is printed.
    if (!testing::privateNetworkUnavailable().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(testing::privateNetworkUnavailable()));
        return 2;
    }
    QApplication app(argc, argv);
    // argv[2] is read only when present. Passing this check also guarantees argv[1] exists for the
    // output directory.
    const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (kind != u"android" && kind != u"ios" && kind != u"ipad") {
        std::fprintf(stderr, "usage: phone_screenshots OUTPUT_DIR android|ios|ipad\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    style::installFonts();
    // An iPad is drawn as iOS; only the isPad flag set below tells the two apart.
    testing::PlatformScope platform(kind == u"android" ? Platform::android : Platform::ios);

    // The databases live in a temporary directory that is removed when main returns.
    QTemporaryDir databases;
    auto paths = std::make_shared<testing::FakeDatabasesPath>();
    paths->directory = databases.path();
    // Each service the home page needs is registered as a fake under its own name, so no real
    // device, store or advertising is touched.
    ServiceRegistry services;
    services.add<DatabasesPathService>(QStringLiteral("paths"), paths);
    services.add<PreferencesService>(QStringLiteral("prefs"),
                                     std::make_shared<testing::FakePreferences>());
    services.add<DeviceInfoService>(QStringLiteral("device"),
                                    std::make_shared<testing::FakeDeviceInfo>());
    services.add<PackageInfoService>(QStringLiteral("package"),
                                     std::make_shared<testing::FakePackageInfo>());
    services.add<AdvertisingService>(QStringLiteral("ads"),
                                     std::make_shared<testing::FakeAdvertising>());
    services.add<BackgroundServiceRunner>(QStringLiteral("runner"),
                                          std::make_shared<testing::FakeServiceRunner>());
    services.add<PhotoPickerService>(QStringLiteral("photos"),
                                     std::make_shared<testing::FakePhotoPicker>());
    // Installed globally before any page is built, so the pages created below find this context.
    AppContext context(services);
    AppContext::install(&context);
    context.global().isPad = kind == u"ipad";

    // Some history with the first peer, for its preview and its conversation page.
    const QString peer = QStringLiteral("127.0.0.3");
    // A separate chatDB on the same path writes the history that the home page then reads.
    chatDB db(paths.get());
    db.initDB();
    // Received rows carry the peer as the source and sent rows carry it as the destination. All
    // rows get status "0" and the current time.
    auto message = [&](bool received, const QString& type, const QString& content) {
        db.insertMessage(Message{{},
                                 received ? peer : QString(),
                                 received ? QString() : peer,
                                 type,
                                 content,
                                 QStringLiteral("0"),
                                 currentTimeText()});
    };
    message(true, QStringLiteral("1"), QStringLiteral("Hi, are you there?"));
    message(false, QStringLiteral("1"), QStringLiteral("Yes, on my phone"));
    message(true, QStringLiteral("2"), QStringLiteral("quarterly report 2024.pdf"));
    message(false, QStringLiteral("2"), QStringLiteral("IMG 0001.jpg"));
    message(true, QStringLiteral("1"), QStringLiteral("Thanks, got it."));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    auto navigator = std::make_unique<Navigator>();
    // The chat server gets port 0 on loopback, so the system picks a free port.
    auto* home = new MyHomePage(
        context, std::make_unique<TCPServer>(0, QHostAddress(QHostAddress::LocalHost)));
    navigator->setHome(home);
    navigator->move(0, 0);
    navigator->resize(screen);
    navigator->show();
    // Gives the first frame time to draw before the devices arrive.
    pause(300);
    // Three devices are appended to the context's own registry, which is then handed to the list.
    // The first device is the peer that has history.
    context.listDevices() << DeviceInfo{QStringLiteral("Office laptop"),
                                        peer,
                                        QStringLiteral("02"),
                                        {}}
                          << DeviceInfo{QStringLiteral("Pixel 7"),
                                        QStringLiteral("127.0.0.4"),
                                        QStringLiteral("01"),
                                        {}}
                          << DeviceInfo{QStringLiteral("Living-room desktop"),
                                        QStringLiteral("127.0.0.5"),
                                        QStringLiteral("04"),
                                        {}};
    home->deviceWidget()->state().updateDevices(context.listDevices());
    // Leaves time for the tiles' history lookups to fill in the previews before the picture is
    // taken.
    pause(800);
    shoot(*navigator, out.filePath(kind + QStringLiteral("_home.png")));

    // Halfway through a pull on the list: the spinner coming down.
    QWidget* firstTile = home->deviceWidget()->tiles().at(0);
    // A press followed by a 40 px move, with no release, holds the pull partway for the picture.
    QTest::mousePress(firstTile, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(firstTile, QPoint(40, 50));
    pause(200);
    shoot(*navigator, out.filePath(kind + QStringLiteral("_pulling.png")));
    // Releasing at 40 px ends the pull, and the shot is taken before this release.
    QTest::mouseRelease(firstTile, Qt::LeftButton, {}, QPoint(40, 50));
    pause(200);

    QTest::mouseClick(home->titleBar()->menuButton(), Qt::LeftButton);
    pause(400);
    shoot(*navigator, out.filePath(kind + QStringLiteral("_menu.png")));
    // The menu is its own popup window. Closing it stops it from covering the conversation
    // picture.
    if (QWidget* menu = QApplication::activePopupWidget()) {
        menu->close();
    }
    pause(200);

    // Tapping the first tile, the peer with history, opens its conversation page.
    QTest::mouseClick(home->deviceWidget()->tiles().at(0), Qt::LeftButton);
    pause(1200);
    shoot(*navigator, out.filePath(kind + QStringLiteral("_conversation.png")));

    // The navigator and its pages go first, then the database is closed, then the context is
    // uninstalled. This way no page outlives the context it uses.
    navigator.reset();
    db.closeDB();
    AppContext::install(nullptr);
    QTextStream(stdout) << "pictures in " << out.absolutePath() << '\n';
    return 0;
}
