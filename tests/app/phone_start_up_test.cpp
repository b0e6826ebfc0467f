// The program's start-up in the host's window, with the platform switched to each kind. iOS and
// the desktops start their own download server, so the program runs in a private network
// namespace of its own.
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/home_title_bar.h"
#include "app/my_app.h"
#include "app/navigator.h"
#include "app/style.h"
#include "platform/service_registry.h"
#include "support/fake_advertising.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"
#include "support/fake_system_bars.h"
#include "support/private_network.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

// Start-up inside the host's window: Android starts the background service where every other
// platform starts its own download server, phones start the advertising network, and an iPad is
// known as one before the first screen is built.
TEST(PhoneStartUp, EachPlatformStartsWhatItRunsAndKnowsAnIpadBeforeTheFirstScreen) {
    if (!testing::privateNetworkUnavailable().isEmpty()) {
        GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
    }
    // The start-up themes the whole application; the other tests keep their own look.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    struct Case {
        Platform platform;
        QString model;
        bool service;
        bool advertising;
        int title;  // of the phone layout's title bar; 0: the desktop layout
    };
    const Case cases[] = {
        {Platform::android, u"Pixel 7"_s, true, true, 18},
        {Platform::ios, u"iPhone"_s, false, true, 18},
        {Platform::ios, u"iPad"_s, false, true, 36},
        {Platform::linux, u"iPad"_s, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platformCode(c.platform).toStdString() + ' ' + c.model.toStdString());
        testing::PlatformScope platform(c.platform);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto paths = std::make_shared<testing::FakeDatabasesPath>();
        paths->directory = dir.path();
        auto device = std::make_shared<testing::FakeDeviceInfo>();
        device->modelText = c.model;
        auto ads = std::make_shared<testing::FakeAdvertising>();
        auto runner = std::make_shared<testing::FakeServiceRunner>();
        auto bars = std::make_shared<testing::FakeSystemBars>();
        ServiceRegistry services;
        services.add<DatabasesPathService>(u"paths"_s, paths);
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<DeviceInfoService>(u"device"_s, device);
        services.add<PackageInfoService>(u"package"_s,
                                         std::make_shared<testing::FakePackageInfo>());
        services.add<AdvertisingService>(u"ads"_s, ads);
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
        services.add<SystemBarsService>(u"bars"_s, bars);
        AppContext context(services);
        AppContext* previous = AppContext::install(&context);
        {
            QWidget host;
            MyApp* app = startApp(host);
            ASSERT_NE(app, nullptr);

            EXPECT_EQ(runner->started, c.service);
            const QStringList listeners =
                c.service ? QStringList{u"message"_s, u"device"_s} : QStringList{};
            EXPECT_EQ(runner->listenedTo, listeners);
            EXPECT_EQ(context.httpServer() != nullptr, !c.service);
            EXPECT_EQ(ads->initialized, c.advertising);
            EXPECT_EQ(context.global().isPad, c.title == 36);
            // The phone's bars take the page's colour with dark icons; the screen stays upright.
            using Colored = QList<QPair<QColor, bool>>;
            const Colored expected =
                c.advertising ? Colored{{style::pageBackground, true}} : Colored{};
            EXPECT_EQ(bars->colored, expected);
            EXPECT_EQ(bars->portraitLocks, c.advertising ? 1 : 0);
            if (c.title == 0) {
                EXPECT_EQ(app->home()->titleBar(), nullptr);
            } else {
                ASSERT_NE(app->home()->titleBar(), nullptr);
                EXPECT_EQ(app->home()->titleBar()->titleLabel()->font().pixelSize(), c.title);
            }
        }
        AppContext::install(previous);
    }
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

// The phone's back action: a page pushed over the home page closes; on the home page the program
// shuts down (on Android by stopping its background service) and its window closes. Desktops
// have no back action.
TEST(PhoneStartUp, TheBackActionClosesThePageOnTopAndOnTheHomePageEndsTheProgram) {
    if (!testing::privateNetworkUnavailable().isEmpty()) {
        GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
    }
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    for (const Platform kind : {Platform::android, Platform::linux}) {
        const bool phone = kind == Platform::android;
        SCOPED_TRACE(platformCode(kind).toStdString());
        testing::PlatformScope platform(kind);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto paths = std::make_shared<testing::FakeDatabasesPath>();
        paths->directory = dir.path();
        auto runner = std::make_shared<testing::FakeServiceRunner>();
        ServiceRegistry services;
        services.add<DatabasesPathService>(u"paths"_s, paths);
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<DeviceInfoService>(u"device"_s, std::make_shared<testing::FakeDeviceInfo>());
        services.add<PackageInfoService>(u"package"_s,
                                         std::make_shared<testing::FakePackageInfo>());
        services.add<AdvertisingService>(u"ads"_s, std::make_shared<testing::FakeAdvertising>());
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
        services.add<SystemBarsService>(u"bars"_s, std::make_shared<testing::FakeSystemBars>());
        AppContext context(services);
        AppContext* previous = AppContext::install(&context);
        {
            QWidget host;
            MyApp* app = startApp(host);
            ASSERT_NE(app, nullptr);
            host.resize(390, 844);
            host.show();
            host.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

            app->navigator()->push(new QWidget);
            QTest::keyClick(&host, Qt::Key_Back);
            EXPECT_EQ(app->navigator()->depth(), phone ? 0 : 1);
            if (phone) {
                EXPECT_FALSE(runner->sentNames().contains(u"stopService"_s));
                QTest::keyClick(&host, Qt::Key_Back);
                EXPECT_TRUE(runner->sentNames().contains(u"stopService"_s));
                // A page asked for while the home page is closing opens no more.
                auto* help = host.findChild<QToolButton*>(u"Help"_s);
                ASSERT_NE(help, nullptr);
                help->click();
                EXPECT_EQ(app->navigator()->depth(), 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !host.isVisible(); }, 5000));
            } else {
                app->home()->controller().shutdown();
            }
        }
        AppContext::install(previous);
    }
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

}  // namespace
}  // namespace vexo
