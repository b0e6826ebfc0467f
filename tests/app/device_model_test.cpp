/*
 * Tests the platform facts and the per-thread context. Phone detection and the two-digit code are
 * checked per platform. Only an iOS device whose model is exactly "iPad" counts as a pad. Each
 * thread's installed AppContext keeps its own device list and Global facts. The service registry
 * refuses a second service of one type and lists names in registration order.
 */
#include "app/device_model.h"
#include "app/app_context.h"
#include "app/tools.h"
#include "platform/service_registry.h"

#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexo {
namespace {

using testing::FakeDeviceInfo;
using testing::PlatformScope;

TEST(Platform, PhoneTestAndCodes) {
    struct Row {
        Platform platform;
        bool phone;
        const char* code;
    };
    // Codes run 01 to 05 in this order, and the streamed code names the failing row.
    for (const Row& row : {Row{Platform::android, true, "01"}, Row{Platform::macos, false, "02"},
                           Row{Platform::ios, true, "03"}, Row{Platform::windows, false, "04"},
                           Row{Platform::linux, false, "05"}}) {
        PlatformScope scope(row.platform);
        EXPECT_EQ(Tools::isPhone(), row.phone) << row.code;
        EXPECT_EQ(platformCode(row.platform), QString::fromLatin1(row.code));
    }
    // With every scope ended, the build's own platform is expected to be Linux.
    EXPECT_EQ(buildPlatform(), Platform::linux);
}

TEST(DeviceModel, OnlyAnIosIpadIsAPad) {
    struct Row {
        Platform platform;
        const char* model;
        bool pad;
    };
    for (const Row& row :
         {Row{Platform::ios, "iPad", true}, Row{Platform::ios, "iPhone", false},
          Row{Platform::ios, "ipad", false}, Row{Platform::ios, "iPad ", false},
          Row{Platform::macos, "iPad", false}, Row{Platform::android, "iPad", false}}) {
        PlatformScope scope(row.platform);
        FakeDeviceInfo info;
        info.modelText = QString::fromLatin1(row.model);
        Global facts;
        getDeviceModel(&info, facts);
        EXPECT_EQ(facts.isPad, row.pad) << row.model;
    }
    PlatformScope ios(Platform::ios);
    Global facts;
    getDeviceModel(nullptr, facts);  // no service: start-up goes on as a phone
    EXPECT_FALSE(facts.isPad);
}

TEST(AppContext, EachThreadHasItsOwnContext) {
    ServiceRegistry services;
    AppContext mine(services);
    // install returns the context it replaces, which is reinstalled at the end so later tests keep
    // theirs.
    AppContext* previous = AppContext::install(&mine);
    context().listDevices().append(DeviceInfo{});
    global().isPad = true;

    AppContext* seenByOther = nullptr;
    bool otherIsPad = true;
    // The other thread installs a fresh context, so neither the device appended here nor the pad
    // flag may show there.
    std::thread other([&] {
        AppContext theirs(services);
        AppContext::install(&theirs);
        seenByOther = &context();
        otherIsPad = global().isPad;
        EXPECT_TRUE(context().listDevices().isEmpty());
        // Uninstalled before theirs goes out of scope, so the thread never holds a dangling
        // context.
        AppContext::install(nullptr);
    });
    other.join();
    EXPECT_NE(seenByOther, &mine);
    EXPECT_FALSE(otherIsPad);
    EXPECT_EQ(&context(), &mine);
    EXPECT_EQ(&context().deviceSSDP(), &context().deviceSSDP()) << "one agent per context";
    AppContext::install(previous);
}

TEST(ServiceRegistry, RegistersEachServiceOnceInOrder) {
    ServiceRegistry registry;
    auto info = std::make_shared<FakeDeviceInfo>();
    EXPECT_TRUE(registry.add<DeviceInfoService>(QStringLiteral("device"), info));
    EXPECT_TRUE(registry.add<PreferencesService>(QStringLiteral("prefs"),
                                                 std::make_shared<testing::FakePreferences>()));
    // A second DeviceInfoService is refused even under another name, and that name is not listed.
    EXPECT_FALSE(registry.add<DeviceInfoService>(QStringLiteral("device 2"), info));
    EXPECT_EQ(registry.names(), (QStringList{QStringLiteral("device"), QStringLiteral("prefs")}));
    EXPECT_EQ(registry.get<DeviceInfoService>(), info.get());
}

}  // namespace
}  // namespace vexo
