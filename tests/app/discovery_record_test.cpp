/*
 * Tests updateDiscoveryRecord, which applies one discovery datagram to a device list and tells the
 * attached device screen. A parameterised table starts every case from the same two peers. It
 * checks the resulting list, whether the screen was called exactly once, and whether a rejection
 * was logged. Two further tests cover a handle with no screen or a stale detach, and the cap that
 * keeps forged senders from growing the list.
 */
#include "app/discovery_record.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Counts updateDevices calls and keeps the list it was handed, so a case can check that the screen
// got the registry itself.
class RecordingScreen final : public DeviceScreen {
  public:
    void updateDevices(DeviceList& devices) override {
        ++calls;
        last = &devices;
    }
    void newMessage(const Message&) override {}
    void updateLastMessage() override {}
    int calls = 0;
    DeviceList* last = nullptr;
};

// Each entry is name, address, two-digit code and last-message text; beta has no message text.
const DeviceList kStart = {
    {QStringLiteral("alpha"), QStringLiteral("10.0.0.2"), QStringLiteral("05"),
     QStringLiteral("hi")},
    {QStringLiteral("beta"), QStringLiteral("10.0.0.3"), QStringLiteral("02"), QString()},
};

struct Case {
    const char* label;
    const char* text;
    const char* sender;
    DeviceList expected;
    bool notified;
    bool rejected = false;  // unreadable: logged, nothing changes
};

// Takes the list by value, so kStart itself never changes.
DeviceList with(DeviceList list, const DeviceInfo& added) {
    list.append(added);
    return list;
}

DeviceList renamedAlpha() {
    DeviceList list = kStart;
    list[0].deviceName = QStringLiteral("alpha 2");
    return list;
}

DeviceList withoutBeta() {
    return DeviceList{kStart[0]};
}

class DiscoveryRecordTest : public ::testing::TestWithParam<Case> {};

TEST_P(DiscoveryRecordTest, UpdatesRegistryAndScreen) {
    const Case& c = GetParam();
    DeviceList devices = kStart;
    RecordingScreen screen;
    ScreenHandle<DeviceScreen> devicekey;
    devicekey.attach(&screen);
    testing::ConsoleCapture console;

    updateDiscoveryRecord(devices, devicekey, QString::fromUtf8(c.text),
                          QString::fromUtf8(c.sender));

    EXPECT_EQ(devices, c.expected);
    // A notified case expects exactly one call, and any other case none.
    EXPECT_EQ(screen.calls, c.notified ? 1 : 0);
    if (c.notified) {
        EXPECT_EQ(screen.last, &devices) << "the screen gets the registry itself, not a copy";
    }
    // Only rejected cases may log the "device update from" line.
    EXPECT_EQ(console.has(QStringLiteral("device update from ")), c.rejected);
}

// As traced: gamma from a new address is appended with its type as code and no message text. The
// same name from a known address changes nothing and does not redraw. A rename keeps alpha's
// place, code 05 and text even though the record says 01. Type "100" is a leave, and a leave from
// an unknown or differently written address still redraws. Any other type, even empty, is a
// presence record. Non-objects, a missing or non-text type and a missing or non-text name are
// logged and ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryRecordTest,
    ::testing::Values(
        Case{"new peer appended", R"({"deviceName":"gamma","type":"03","version":"1.0"})",
             "10.0.0.9",
             with(kStart, {QStringLiteral("gamma"), QStringLiteral("10.0.0.9"),
                           QStringLiteral("03"), QString()}),
             true},
        Case{"same name changes nothing", R"({"deviceName":"alpha","type":"05","version":"1.0"})",
             "10.0.0.2", kStart, false},
        Case{"rename keeps place, code and preview",
             R"({"deviceName":"alpha 2","type":"01","version":"1.0"})", "10.0.0.2", renamedAlpha(),
             true},
        Case{"same name at another address is another peer",
             R"({"deviceName":"alpha","type":"05"})", "10.0.0.4",
             with(kStart, {QStringLiteral("alpha"), QStringLiteral("10.0.0.4"),
                           QStringLiteral("05"), QString()}),
             true},
        Case{"any other code is a presence record", R"({"deviceName":"","type":""})", "10.0.0.5",
             with(kStart, {QString(), QStringLiteral("10.0.0.5"), QString(), QString()}), true},
        Case{"leave removes the sender", R"({"action":"leave","type":"100"})", "10.0.0.3",
             withoutBeta(), true},
        Case{"leave from a stranger still redraws", R"({"action":"leave","type":"100"})",
             "10.0.0.8", kStart, true},
        Case{"address compared exactly", R"({"action":"leave","type":"100"})", "10.0.0.03", kStart,
             true},
        Case{"not JSON", "hello", "10.0.0.9", kStart, false, true},
        Case{"JSON but not an object", R"(["type","100"])", "10.0.0.2", kStart, false, true},
        Case{"no type", R"({"deviceName":"x"})", "10.0.0.9", kStart, false, true},
        Case{"numeric type", R"({"deviceName":"x","type":100})", "10.0.0.2", kStart, false, true},
        Case{"no name", R"({"type":"05"})", "10.0.0.9", kStart, false, true},
        Case{"name not text", R"({"deviceName":7,"type":"05"})", "10.0.0.2", kStart, false, true},
        Case{"broken UTF-8 was replaced before",
             "{\"deviceName\":\"\xEF\xBF\xBD\",\"type\":\"05\"}", "10.0.0.9",
             with(kStart, {QString(QChar(0xFFFD)), QStringLiteral("10.0.0.9"), QStringLiteral("05"),
                           QString()}),
             true}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Every character that is not a letter or digit becomes an underscore, so "new peer
        // appended" becomes new_peer_appended, a name gtest accepts.
        std::string name = info.param.label;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(DiscoveryRecord, WorksWithoutAShownScreen) {
    DeviceList devices;
    ScreenHandle<DeviceScreen> devicekey;
    updateDiscoveryRecord(devices, devicekey, QStringLiteral(R"({"deviceName":"a","type":"05"})"),
                          QStringLiteral("10.0.0.2"));
    // With no screen attached, the record still lands in the list.
    ASSERT_EQ(devices.size(), 1);

    RecordingScreen old;
    devicekey.attach(&old);
    RecordingScreen current;
    devicekey.attach(&current);
    devicekey.detach(&old);  // a late detach of a replaced screen keeps the current one
    // No action field is needed: type "100" alone removes the sender.
    updateDiscoveryRecord(devices, devicekey, QStringLiteral(R"({"type":"100"})"),
                          QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_EQ(current.calls, 1);
    EXPECT_EQ(old.calls, 0);
}

// Sender addresses cost nothing to forge: a stream of presence records from ever new addresses
// must not grow the list (and the work each change costs the device list) without end, while
// the peers already listed keep being renamed and removed.
TEST(DiscoveryRecord, ForgedSendersCannotGrowTheListWithoutEnd) {
    DeviceList devices;
    ScreenHandle<DeviceScreen> devicekey;
    RecordingScreen screen;
    devicekey.attach(&screen);
    const auto presence = [](const QString& name) {
        return QStringLiteral(R"({"deviceName":"%1","type":"05"})").arg(name);
    };
    testing::ConsoleCapture console;
    constexpr int kForged = 5000;
    for (int i = 0; i < kForged; ++i) {
        updateDiscoveryRecord(devices, devicekey, presence(QStringLiteral("x")),
                              QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250 + 1));
    }
    // The list stops at kMaxDevices, and the refusal is logged.
    EXPECT_EQ(devices.size(), kMaxDevices);
    EXPECT_TRUE(console.has(QStringLiteral("the device list is full")));

    const QString first = devices.first().ipAddress;
    // Peers already listed still change: the rename and the leave below each call the screen once.
    const int calls = screen.calls;
    updateDiscoveryRecord(devices, devicekey, presence(QStringLiteral("renamed")), first);
    EXPECT_EQ(devices.first().deviceName, QStringLiteral("renamed"));
    updateDiscoveryRecord(devices, devicekey, QStringLiteral(R"({"type":"100"})"), first);
    EXPECT_EQ(devices.size(), kMaxDevices - 1);
    EXPECT_EQ(screen.calls, calls + 2);
    // The leave freed one slot, so this new sender is appended at the end.
    updateDiscoveryRecord(devices, devicekey, presence(QStringLiteral("new")),
                          QStringLiteral("10.0.0.9"));
    EXPECT_EQ(devices.last().ipAddress, QStringLiteral("10.0.0.9")) << "room again after a leave";
}

}  // namespace
}  // namespace vexo
