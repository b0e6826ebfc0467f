// The program's start-up in the host's window, with the platform switched to each kind. iOS and
// the desktops start their own download server, so the program runs in a private network
// namespace of its own.
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/home_title_bar.h"
#include "app/my_app.h"
#include "platform/service_registry.h"
#include "support/fake_advertising.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"
#include "support/private_network.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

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
        ServiceRegistry services;
        services.add<DatabasesPathService>(u"paths"_s, paths);
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<DeviceInfoService>(u"device"_s, device);
        services.add<PackageInfoService>(u"package"_s,
                                         std::make_shared<testing::FakePackageInfo>());
        services.add<AdvertisingService>(u"ads"_s, ads);
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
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

}  // namespace
}  // namespace vexo
