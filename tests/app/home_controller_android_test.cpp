// The home controller on Android: the background service runs the network side, so the
// controller only sends it events. A fake runner keeps what was sent.
#include "app/app_context.h"
#include "app/home_controller.h"
#include "app/operator_settings.h"
#include "chat/tcpserver.h"
#include "discovery/ssdp.h"
#include "platform/service_registry.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

// afterFirstFrame runs its callback at once, so anything the controller defers to the first frame
// happens inside the call that asks for it. closeTopPage does nothing, because no page stack
// exists here.
class FramelessView final : public HomeView {
  public:
    void afterFirstFrame(std::function<void()> done) override { done(); }
    void closeTopPage() override {}
};

class AndroidHomeControllerTest : public ::testing::Test {
  protected:
    // Every service is registered before the AppContext is built from the registry. install
    // returns the context that was current before, and TearDown puts it back. The chat server
    // binds port 0 on loopback, so the system picks a free port and no fixed port is taken.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths->directory = dir.path();
        services.add<DatabasesPathService>(u"db"_s, paths);
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
        services.add<DeviceInfoService>(u"device"_s, std::make_shared<testing::FakeDeviceInfo>());
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<StoreReviewService>(u"store"_s, store);
        context = std::make_unique<AppContext>(services);
        previous = AppContext::install(context.get());
        controller = std::make_unique<HomeController>(
            *context, view, std::make_unique<TCPServer>(0, QHostAddress(QHostAddress::LocalHost)));
    }
    void TearDown() override {
        // The controller goes first, so its teardown still runs while this test's context is the
        // installed one.
        controller.reset();
        AppContext::install(previous);
    }

    // Declared first, so the Android platform is set before every other member and SetUp are
    // built, and it is destroyed after all of them.
    testing::PlatformScope android{Platform::android};
    QTemporaryDir dir;
    std::shared_ptr<testing::FakeDatabasesPath> paths =
        std::make_shared<testing::FakeDatabasesPath>();
    // Shared with the registry, so the test reads through this pointer the same list of events the
    // controller sent to the service.
    std::shared_ptr<testing::FakeServiceRunner> runner =
        std::make_shared<testing::FakeServiceRunner>();
    std::shared_ptr<testing::FakeStoreReview> store = std::make_shared<testing::FakeStoreReview>();
    ServiceRegistry services;
    std::unique_ptr<AppContext> context;
    AppContext* previous = nullptr;
    FramelessView view;
    std::unique_ptr<HomeController> controller;
};

TEST_F(AndroidHomeControllerTest, TheServiceIsAskedInsteadOfRunningTheNetworkHere) {
    // On Android, firstShow leaves the chat server not listening and the SSDP socket unbound,
    // because the network side belongs to the service.
    controller->firstShow();
    EXPECT_FALSE(controller->server().isListening());
    EXPECT_FALSE(context->deviceSSDP().isBound());

    controller->drawn();
    // The search request is not sent during drawn itself; the wait gives it up to 5000 ms to
    // arrive.
    EXPECT_TRUE(runner->sent.isEmpty()) << "the search follows the drawing a little later";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runner->sent.isEmpty(); }, 5000));
    EXPECT_EQ(runner->sentNames(), QStringList{u"startSearch"_s});

    context->listDevices() << DeviceInfo{u"A"_s, u"10.0.0.1"_s, u"02"_s, {}};
    // refresh empties the device list here too, and it sends "search" to the service, the second
    // expected name below.
    controller->refresh();
    EXPECT_TRUE(context->listDevices().isEmpty());

    // Every conversation event but "newMessage" goes to the service under its own name.
    controller->phoneConversationEvent(u"newMessage"_s, {});
    // The path goes in the payload under the key "file", as the check on sent[2] shows.
    controller->phoneConversationEvent(u"addDownload"_s, u"/sdcard/a b.pdf"_s);
    controller->processDownload(u"removeDownload"_s, u"/sdcard/a b.pdf"_s);
    // Called twice on purpose: only one "stopService" is expected, so a repeated shutdown sends
    // nothing.
    controller->shutdown();
    controller->shutdown();
    EXPECT_EQ(runner->sentNames(), (QStringList{u"startSearch"_s, u"search"_s, u"addDownload"_s,
                                                u"removeDownload"_s, u"stopService"_s}));
    EXPECT_EQ(runner->sent[2].second, (ServicePayload{{u"file"_s, u"/sdcard/a b.pdf"_s}}));
    EXPECT_TRUE(runner->sent[4].second.isEmpty());
    // The download list stays empty here, because the service, not the app, keeps the downloads on
    // Android.
    EXPECT_TRUE(context->listDownloads().isEmpty());
    EXPECT_FALSE(context->deviceSSDP().isBound());
}

TEST_F(AndroidHomeControllerTest, RateAppOpensTheStoreOnPhonesOnly) {
    // Each case pairs a platform with what the store should open: the Android package id, the iOS
    // App Store id, or nothing on the three desktop platforms.
    const std::pair<Platform, QStringList> cases[] = {
        {Platform::android, {QString::fromLatin1(operator_settings::androidPackageId)}},
        {Platform::ios, {QString::fromLatin1(operator_settings::iosAppStoreId)}},
        {Platform::macos, {}},
        {Platform::linux, {}},
        {Platform::windows, {}},
    };
    for (const auto& [platform, opened] : cases) {
        // A fresh scope each pass sets this case's platform while rateApp runs.
        testing::PlatformScope scope(platform);
        // Cleared each pass, so a case sees only what its own rateApp call opened.
        store->opened.clear();
        controller->rateApp();
        EXPECT_EQ(store->opened, opened) << platformCode(platform).toStdString();
    }
}

}  // namespace
}  // namespace vexo
