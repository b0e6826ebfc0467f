// A peer that vanishes from the network without closing anything: its link goes down, its
// program keeps running, so no FIN or RST ever reaches the sender. Only the chat connection's
// keep-alive can tell, after the product's own 60 s idle time and 6 probes 10 s apart; this test
// waits that out (about two minutes) because no system setting shortens options the program
// sets on its socket itself.
#include "program_net.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kProbe = QStringLiteral(VEXO_APP_PROBE);

class VanishingPeer : public ProgramNet {
  protected:
    VanishingPeer() : ProgramNet(2) {}

    std::unique_ptr<NetProcess> started(int host, const QString& name) {
        auto process = start(host, kProbe, name);
        EXPECT_TRUE(process->waitFor(u"broadcast name: "_s)) << "did not start";
        return process;
    }

    // What the conversation shows: its open dialogs and the input field's text.
    static QString screen(NetProcess& program) {
        program.send(u"dialogs"_s);
        return program.waitFor(u"dialogs: "_s).value_or(u"(no answer)"_s);
    }
};

TEST_F(VanishingPeer, KeepAliveNoticesAndTheNextSendShowsTheConnectFailedDialog) {
    auto a = started(0, u"Alpha"_s);
    auto b = started(1, u"Beta"_s);
    ASSERT_TRUE(lists(*a, u"devices: Beta@"_s + lab.address(1) + u'='));

    a->send(u"select "_s + lab.address(1));
    ASSERT_TRUE(a->waitFor(u"connect true"_s));
    a->send(u"type Hi"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sqlite(1, u"select content from message"_s) == u"Hi"_s; }, 10000));
    // B's reply is back, so nothing is left in flight: from here on only keep-alive probes can
    // cross the connection (data waiting for an acknowledgement would put retransmission, with
    // its much longer give-up time, in place of keep-alive).
    ASSERT_TRUE(a->waitFor(u"bbbb:"_s));
    EXPECT_EQ(screen(*a), u"dialogs:  input: "_s);

    ASSERT_TRUE(lab.unplug(1));
    QElapsedTimer unplugged;
    unplugged.start();
    // The 120 s the keep-alive takes, with room for a loaded machine; B's program still runs.
    const std::optional<QString> noticed = a->waitFor(u"ccccc"_s, 180s);
    ASSERT_TRUE(noticed.has_value()) << a->lines().join(u'\n').toStdString();
    std::printf("the vanished peer was noticed %lld s after its link went down\n",
                unplugged.elapsed() / 1000);
    // The end came from the keep-alive giving up, not from anything the peer sent.
    EXPECT_EQ(a->count(u"aaaa:Connection timed out"_s), 1) << a->lines().join(u'\n').toStdString();

    a->send(u"type Hello again"_s);
    EXPECT_EQ(screen(*a), u"dialogs: /Connection established failed! input: Hello again"_s);
    EXPECT_EQ(sqlite(0, u"select content from message"_s), u"Hi"_s);
}

}  // namespace
}  // namespace vexo::testing
