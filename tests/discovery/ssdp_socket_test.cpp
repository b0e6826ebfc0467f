// The discovery agent on its real socket. The whole program runs in a network namespace of its
// own that holds nothing but loopback (see support/private_network.h), so nothing it sends
// leaves this machine.
#include "discovery/datagrams.h"
#include "discovery/ssdp.h"

#include "support/console_capture.h"
#include "support/fake_services.h"
#include "support/private_network.h"

#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using testing::ConsoleCapture;
using testing::FakeDeviceInfo;
using testing::FakePreferences;

class DiscoverySocket : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::privateNetworkUnavailable().isEmpty()) {
            GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
        }
    }

    ConsoleCapture console;
    FakeDeviceInfo info;
    FakePreferences prefs;
};

// A peer sending faster than the agent handles datagrams must not keep the event loop (the
// window's input, its timers) waiting until it stops; every datagram is still handled.
TEST_F(DiscoverySocket, ABurstOfDatagramsLetsTheEventLoopTurnBetweenThem) {
    ssdp agent(&info, &prefs);
    constexpr int kBurst = 50;
    int delivered = 0;
    int deliveredAtTurn = -1;
    agent.start([&](const QString& text, const QString&) {
        if (!text.contains(QStringLiteral("peer-"))) {
            return;  // the agent's own traffic, come back over loopback
        }
        if (delivered++ == 0) {
            QTimer::singleShot(0, &agent, [&] { deliveredAtTurn = delivered; });
        }
    });
    ASSERT_TRUE(agent.isBound());

    // The whole burst is queued before the event loop runs again.
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    for (int i = 0; i < kBurst; ++i) {
        const QByteArray record =
            encodePresenceRecord(QStringLiteral("peer-%1").arg(i), QStringLiteral("05"));
        ASSERT_EQ(peer.writeDatagram(record, QHostAddress::LocalHost, ssdp::kPort), record.size());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == kBurst && deliveredAtTurn >= 0; }, 5000))
        << delivered;
    EXPECT_LT(deliveredAtTurn, kBurst) << "the event loop waited for the whole burst";
    agent.stop();
}

}  // namespace
}  // namespace vexo
