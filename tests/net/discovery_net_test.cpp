// Real agent processes on a private virtual network (see netlab.h).
#include "netlab.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;

// Runs discovery agents as separate processes on the hosts of a three-host lab and checks what
// they print. Each test starts agents through startAgent, then drives them with send and pump and
// reads their output with waitFor, count and lines. exchange plays a bare peer by running the UDP
// tool on a host and returns the lines it prints, each "got PAYLOAD ADDRESS". SetUp skips every
// test when the lab reports it cannot run, giving the reason.
const QString kProbe = QStringLiteral(VEXO_DISCOVERY_PROBE);
const QString kUdpTool = QStringLiteral(VEXO_UDP_TOOL);

class DiscoveryNet : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!lab.unavailable().isEmpty()) {
            GTEST_SKIP() << lab.unavailable().toStdString();
        }
    }

    std::unique_ptr<NetProcess> startAgent(int host, const QString& name,
                                           const QStringList& extra = {}) {
        auto agent = std::make_unique<NetProcess>(
            lab, host, kProbe, QStringList{QStringLiteral("--name"), name} + extra);
        // EXPECT rather than ASSERT, so the agent is still returned and the test goes on even if
        // it never announced itself.
        EXPECT_TRUE(agent->waitFor(QStringLiteral("broadcast name: "))) << "agent did not start";
        return agent;
    }

    // Sends one datagram from a bare socket on host and returns what came back within the wait.
    QStringList exchange(int host, const QStringList& payload, std::chrono::milliseconds wait) {
        QString output;
        // The tool always targets host 0's address, so only the agent on host 0 can answer, within
        // wait milliseconds.
        lab.runIn(host,
                  QStringList{kUdpTool, QStringLiteral("--to"), lab.address(0),
                              QStringLiteral("--listen-ms"), QString::number(wait.count())} +
                      payload,
                  &output);
        return output.split(u'\n', Qt::SkipEmptyParts);
    }

    NetLab lab{3};
};

TEST_F(DiscoveryNet, TwoAgentsFindEachOtherAndLeave) {
    const QString alpha = QStringLiteral("Alpha");
    const QString beta = QString::fromUtf8("Beta \"Zoë\" \\ 2");
    auto a = startAgent(0, alpha);
    auto b = startAgent(1, beta);

    EXPECT_TRUE(a->waitFor(QStringLiteral("devices: ") + beta + u'@' + lab.address(1)));
    EXPECT_TRUE(b->waitFor(QStringLiteral("devices: ") + alpha + u'@' + lab.address(0)));
    EXPECT_TRUE(a->waitFor(QString::fromUtf8(R"(callback {"deviceName":"Beta \"Zoë\" \\ 2",)")))
        << "the name travels as JSON and comes out unchanged";

    // Each hears its own broadcast come back and keeps it to itself.
    a->pump(300ms);
    b->pump(300ms);
    for (int host : {0, 1}) {
        const NetProcess& agent = host == 0 ? *a : *b;
        // Agent lines end with a space and the sender's address, so this suffix marks records that
        // came from the agent itself.
        const QString own = u' ' + lab.address(host);
        // The presence record's closing version field followed by the agent's own address means
        // its own broadcast was received.
        EXPECT_GT(agent.count(QStringLiteral(",\"version\":\"1.0\"}") + own), 0)
            << "own presence record came back by broadcast";
        int ownCallbacks = 0;
        for (const QString& line : agent.lines()) {
            // The bool adds 1 for each callback line ending with the agent's own address.
            ownCallbacks += line.startsWith(QStringLiteral("callback ")) && line.endsWith(own);
        }
        EXPECT_EQ(ownCallbacks, 0) << "own records are not handed to the owner";
        EXPECT_EQ(agent.count(QStringLiteral("search one") + own), 0)
            << "own address is never remembered as a peer";
    }

    b->send(QStringLiteral("stop"));
    EXPECT_TRUE(a->waitFor(QStringLiteral(R"(received data {"action":"leave","type":"100"} )") +
                           lab.address(1)));
    EXPECT_TRUE(a->waitFor(QStringLiteral("devices: ")));
    // After beta leaves, the registry is empty, so the last line is "devices: " with nothing after
    // it.
    EXPECT_EQ(a->lines().last(), QStringLiteral("devices: "));
}

TEST_F(DiscoveryNet, SearchFromStrangerIsAnsweredWithSearchThenPresence) {
    auto a = startAgent(0, QStringLiteral("Alpha"));
    const QStringList got = exchange(
        1, {QStringLiteral("--payload"), QStringLiteral(R"({"action":"search","type":"0"})")},
        1500ms);
    const QString from = u' ' + lab.address(0);
    // ASSERT, so got[0] and got[1] below are only read when both replies exist.
    ASSERT_EQ(got.size(), 2) << got.join(u'\n').toStdString();
    EXPECT_EQ(got[0], QStringLiteral(R"(got {"action":"search","type":"0"})") + from);
    EXPECT_EQ(got[1],
              QStringLiteral(R"(got {"deviceName":"Alpha","type":"05","version":"1.0"})") + from);
    a->pump(200ms);
    EXPECT_EQ(a->count(QStringLiteral("callback ")), 0) << "a search is answered, not delivered";
}

TEST_F(DiscoveryNet, EmptyAndUnreadableDatagrams) {
    auto a = startAgent(0, QStringLiteral("Alpha"));
    const QString stranger = lab.address(2);

    EXPECT_TRUE(exchange(2, {QStringLiteral("--empty")}, 500ms).isEmpty())
        << "a zero-length datagram is ignored";
    // The empty payload leaves two spaces between "received data" and the address.
    EXPECT_TRUE(a->waitFor(QStringLiteral("received data  ") + stranger));
    a->pump(200ms);
    EXPECT_EQ(a->count(QStringLiteral("search one ") + stranger), 0);

    const QStringList got =
        exchange(2, {QStringLiteral("--payload"), QStringLiteral("{not json")}, 1000ms);
    // An unreadable datagram gets exactly one reply, a search, from host 0.
    EXPECT_EQ(
        got, QStringList{QStringLiteral(R"(got {"action":"search","type":"0"} )") + lab.address(0)})
        << "the sender of an unreadable datagram becomes known and is searched";
    EXPECT_TRUE(a->waitFor(QStringLiteral("discovery datagram from ") + stranger));
    EXPECT_EQ(a->count(QStringLiteral("devices: ")), 0);
}

TEST_F(DiscoveryNet, RepeatsItsRecordAndRestartsWithOneSocket) {
    auto a = startAgent(0, QStringLiteral("Alpha"),
                        {QStringLiteral("--interval-ms"), QStringLiteral("200")});
    auto b = startAgent(1, QStringLiteral("Beta"));
    a->pump(1100ms);
    // 1100 ms at a 200 ms interval gives the start broadcast plus about five ticks.
    EXPECT_GE(a->count(QStringLiteral("broadcast name: ")), 5) << "start, then one per tick";
    b->pump(100ms);
    EXPECT_GE(b->count(QStringLiteral(R"(received data {"deviceName":"Alpha")")), 5);

    // ss -H prints no header, so each output line is one socket bound to source port 2023 on host
    // 0.
    const auto socketsOnPort = [&] {
        QString out;
        lab.runIn(0,
                  {QStringLiteral("ss"), QStringLiteral("-Huan"), QStringLiteral("sport = :2023")},
                  &out);
        return out.split(u'\n', Qt::SkipEmptyParts).size();
    };
    EXPECT_EQ(socketsOnPort(), 1);
    a->send(QStringLiteral("start"));
    a->send(QStringLiteral("start"));
    EXPECT_TRUE(b->waitFor(QStringLiteral(R"(received data {"action":"search","type":"0"} )") +
                           lab.address(0)));
    a->pump(300ms);
    EXPECT_EQ(socketsOnPort(), 1) << "a second start replaces the socket instead of leaking it";
    const int ticks = a->count(QStringLiteral("broadcast name: "));
    a->pump(1000ms);
    // One 200 ms timer gives about five ticks in 1000 ms; three timers would give about fifteen,
    // well above the bound of 8.
    EXPECT_LE(a->count(QStringLiteral("broadcast name: ")) - ticks, 8) << "one timer, not three";
}

}  // namespace
}  // namespace vexo::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
