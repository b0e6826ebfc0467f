/*
 * Checks the discovery agent's pieces without a bound socket: the exact JSON bytes of each
 * datagram, how dotted IPv4 addresses are judged to share a network, how the list of known device
 * addresses is walked and pruned, and what the agent records and hands on for each incoming
 * datagram. The agent is fed through processComing and setCallback directly, so no network is
 * needed. Console output is captured so that messages can be asserted on.
 */
#include "discovery/ssdp.h"
#include "discovery/datagrams.h"

#include "support/console_capture.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexo {
namespace {

using testing::ConsoleCapture;
using testing::FakeDeviceInfo;
using testing::FakePreferences;
using testing::PlatformScope;

// Turns a UTF-8 literal into a QString, so the non-ASCII names in the rows stay intact.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The encoders are checked byte for byte, including the key order and how a device name is
// escaped.
TEST(Datagrams, ExactBytes) {
    EXPECT_EQ(encodeSearchRequest(), QByteArray(R"({"action":"search","type":"0"})"));
    EXPECT_EQ(encodeLeaveNotice(), QByteArray(R"({"action":"leave","type":"100"})"));
    struct Row {
        const char* name;
        const char* wire;
    };
    for (const Row& row : {
             Row{"", R"({"deviceName":"","type":"05","version":"1.0"})"},
             Row{"Ann's \"Mac\"", R"({"deviceName":"Ann's \"Mac\"","type":"05","version":"1.0"})"},
             Row{"C:\\pc/1", R"({"deviceName":"C:\\pc/1","type":"05","version":"1.0"})"},
             Row{"a\nb\tc\x01\x7f",
                 "{\"deviceName\":\"a\\nb\\tc\\u0001\x7f\",\"type\":\"05\",\"version\":\"1.0\"}"},
             Row{"Zoë 电脑",
                 "{\"deviceName\":\"Zo\xC3\xAB "
                 "\xE7\x94\xB5\xE8\x84\x91\",\"type\":\"05\",\"version\":\"1.0\"}"},
         }) {
        // The row's name is streamed on failure so it is clear which row broke.
        EXPECT_EQ(encodePresenceRecord(q(row.name), QStringLiteral("05")), QByteArray(row.wire))
            << row.name;
    }
}

TEST(Addressing, CompareAndLan) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Row& row : {Row{"10.0.0.7", "10.0.0.3", true}, Row{"10.0.1.7", "10.0.0.3", false},
                           Row{"192.168.01.5", "192.168.1.5", false},
                           Row{"11.0.0.7", "10.0.0.7", false}, Row{"1.2.3", "1.2.3.4", true}}) {
        EXPECT_EQ(compareIPinLocal(q(row.a), q(row.b)), row.same) << row.a << " " << row.b;
    }
    // An address with fewer than three parts, including an empty one, throws instead of comparing
    // false.
    EXPECT_THROW(compareIPinLocal(q("10.0"), q("10.0.0.1")), std::invalid_argument);
    EXPECT_THROW(compareIPinLocal(q("10.0.0.1"), q("")), std::invalid_argument);

    // isLANIP is true when the address shares a network with any local address, so an empty local
    // list accepts nothing.
    const QStringList local = {q("10.0.0.3"), q("127.0.0.1")};
    EXPECT_TRUE(isLANIP(q("10.0.0.7"), local));
    EXPECT_TRUE(isLANIP(q("127.0.0.9"), local));
    EXPECT_FALSE(isLANIP(q("10.0.1.7"), local));
    EXPECT_FALSE(isLANIP(q("10.0.1.7"), {}));
}

// Each row gives the list before the walk, the addresses passed to the search callback, and the
// list left afterwards.
TEST(Addressing, SearchWalkPrunesForeignNetworks) {
    struct Row {
        QStringList before;
        QStringList searched;
        QStringList after;
    };
    const QStringList local = {q("10.0.0.3"), q("127.0.0.1")};
    const Row rows[] = {
        {{q("10.0.0.7"), q("10.0.1.7")}, {q("10.0.0.7")}, {q("10.0.0.7")}},
        // consecutive removals: each moved-up entry is looked at too
        {{q("10.0.1.1"), q("10.0.2.2"), q("10.0.3.3"), q("10.0.0.9"), q("10.0.4.4")},
         {q("10.0.0.9")},
         {q("10.0.0.9")}},
        {{q("192.168.1.2"), q("172.16.0.1")}, {}, {}},
        // an entry that cannot be compared is reported and the walk goes on
        {{q("bogus"), q("10.0.5.5"), q("10.0.0.4")}, {q("10.0.0.4")}, {q("bogus"), q("10.0.0.4")}},
    };
    // Each row gets its own ConsoleCapture, so the "skipped" check only sees that row's messages.
    for (const Row& row : rows) {
        ConsoleCapture console;
        QStringList addresses = row.before;
        QStringList searched;
        walkDeviceAddresses(addresses, local, [&](const QString& a) { searched << a; });
        EXPECT_EQ(searched, row.searched) << row.before.join(u' ').toStdString();
        EXPECT_EQ(addresses, row.after) << row.before.join(u' ').toStdString();
        // An entry that cannot be compared is logged and kept in the list, but it is neither
        // searched nor removed.
        EXPECT_EQ(console.has(q("search: skipped bogus")), row.before.contains(q("bogus")));
    }
}

// The type code depends on the platform. Android takes its name from the device info, while the
// other platforms use the host name. A stored "devicename" preference, even an empty one, replaces
// both.
TEST(Agent, NameAndCodeByPlatform) {
    struct Row {
        Platform platform;
        const char* stored;  // nullptr: no preference set
        const char* record;
    };
    const Row rows[] = {
        {Platform::linux, nullptr, R"({"deviceName":"host-a","type":"05","version":"1.0"})"},
        {Platform::macos, nullptr, R"({"deviceName":"host-a","type":"02","version":"1.0"})"},
        {Platform::ios, nullptr, R"({"deviceName":"host-a","type":"03","version":"1.0"})"},
        {Platform::android, nullptr, R"({"deviceName":"Pixel 7","type":"01","version":"1.0"})"},
        {Platform::linux, "Desk 3", R"({"deviceName":"Desk 3","type":"05","version":"1.0"})"},
        {Platform::linux, "", R"({"deviceName":"","type":"05","version":"1.0"})"},
    };
    for (const Row& row : rows) {
        PlatformScope scope(row.platform);
        FakeDeviceInfo info;
        FakePreferences prefs;
        if (row.stored) {
            prefs.values.insert(q("devicename"), q(row.stored));
        }
        ssdp agent(&info, &prefs);
        // getHostName fills in the name before currentPresenceRecord is read; the record depends
        // on that call.
        agent.getHostName();
        EXPECT_EQ(agent.currentPresenceRecord(), q(row.record));
    }
}

// Without a socket, stop and leave must stay silent, while search reports its first failed send
// and stops.
TEST(AgentUnbound, SearchStopAndLeaveWithoutSocket) {
    FakeDeviceInfo info;
    FakePreferences prefs;
    ssdp agent(&info, &prefs);
    ConsoleCapture console;
    agent.stop();
    agent.leave();
    EXPECT_TRUE(console.lines.isEmpty()) << console.lines.join(u'\n').toStdString();
    // The multicast group is tried first, so the broadcast address is never reached once that send
    // fails.
    agent.search();
    EXPECT_TRUE(console.has(q("discovery send to 239.101.101.101 failed: socket is not bound")));
    EXPECT_FALSE(console.has(q("discovery send to 255.255.255.255")))
        << "the search ends at the first failed send";
}

// For each datagram: whether the sender joins knownAddresses, whether the owner's callback gets
// "text|address", and which log line appears.
TEST(AgentUnbound, IncomingDatagrams) {
    struct Row {
        const char* label;
        QByteArray bytes;
        const char* from;
        bool known;      // sender remembered afterwards
        bool delivered;  // handed to the owner
        const char* logged;
    };
    // A sender is remembered even when its datagram cannot be read. The exceptions are an empty
    // datagram and the device's own address; a search request is answered but not delivered.
    const Row rows[] = {
        {"presence", R"({"deviceName":"b","type":"05","version":"1.0"})", "10.9.8.7", true, true,
         "search one 10.9.8.7"},
        {"leave", R"({"action":"leave","type":"100"})", "10.9.8.7", true, true, nullptr},
        {"search is answered, not delivered", R"({"action":"search","type":"0"})", "10.9.8.7", true,
         false, nullptr},
        {"unreadable still known", "\x01garbage", "10.9.8.7", true, false,
         "discovery datagram from 10.9.8.7 dropped: not JSON text"},
        {"numeric type", R"({"type":0})", "10.9.8.7", true, false,
         "discovery datagram from 10.9.8.7 dropped: \"type\" is not text"},
        {"array", R"([0])", "10.9.8.7", true, false, "discovery datagram from 10.9.8.7 dropped"},
        {"empty", "", "10.9.8.7", false, false, "received data  10.9.8.7"},
        {"own address", R"({"deviceName":"me","type":"05"})", "127.0.0.1", false, false, nullptr},
    };
    for (const Row& row : rows) {
        FakeDeviceInfo info;
        FakePreferences prefs;
        ssdp agent(&info, &prefs);
        agent.recordLocalIP();
        QStringList delivered;
        agent.setCallback([&](const QString& text, const QString& address) {
            delivered << text + u'|' + address;
        });
        ConsoleCapture console;
        agent.processComing(row.bytes, QHostAddress(q(row.from)));
        EXPECT_EQ(agent.knownAddresses().contains(q(row.from)), row.known) << row.label;
        EXPECT_EQ(delivered.size(), row.delivered ? 1 : 0) << row.label;
        if (row.delivered) {
            EXPECT_EQ(delivered.value(0), QString::fromUtf8(row.bytes) + u'|' + q(row.from));
        }
        if (row.logged) {
            EXPECT_TRUE(console.has(q(row.logged))) << row.label << "\n"
                                                    << console.lines.join(u'\n').toStdString();
        }
    }
}

// Every sender is remembered and searched, and sender addresses cost nothing to forge: datagrams
// from ever new addresses must not grow the list without end, and a peer of this device's own
// network is still remembered after them.
TEST(AgentUnbound, ForgedSendersCannotGrowTheAddressListWithoutEnd) {
    FakeDeviceInfo info;
    FakePreferences prefs;
    ssdp agent(&info, &prefs);
    agent.recordLocalIP();  // loopback at least: 127.0.0.x is this device's own network
    ASSERT_TRUE(agent.localAddresses().contains(q("127.0.0.1")));
    const QByteArray presence = R"({"deviceName":"x","type":"05"})";
    ConsoleCapture console;
    for (int i = 0; i < 5000; ++i) {
        agent.processComing(
            presence, QHostAddress(QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250 + 1)));
    }
    // The list stays within kMaxDeviceAddresses, however many distinct senders arrive.
    EXPECT_LE(agent.knownAddresses().size(), ssdp::kMaxDeviceAddresses);

    // A peer on a local network must still be added and searched once the list is at its limit.
    agent.processComing(presence, QHostAddress(q("127.0.0.7")));
    EXPECT_TRUE(agent.knownAddresses().contains(q("127.0.0.7")));
    EXPECT_TRUE(console.has(q("search one 127.0.0.7")));
}

}  // namespace
}  // namespace vexo
