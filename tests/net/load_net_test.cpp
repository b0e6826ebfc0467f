// The whole program under load and under a crash, on a private virtual network (see netlab.h):
// many peers flooding its chat server at once must each get every frame stored exactly once,
// and a receiver killed mid-stream must come back with a sound database that still holds what
// it had stored.
#include "program_net.h"

#include <QHash>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kProbe = QStringLiteral(VEXO_APP_PROBE);
const QString kSender = QStringLiteral(VEXO_CHAT_SENDER);
const QString kUdpTool = QStringLiteral(VEXO_UDP_TOOL);

constexpr int kSenders = 20;
constexpr int kFramesEach = 1000;

// The receiver runs on host 0; every sender on host 1, each from an address of its own, so
// each is a peer of its own to the receiver.
class LoadNet : public ProgramNet {
  protected:
    LoadNet() : ProgramNet(2) {}

    static QString senderAddress(int i) { return u"10.77.0.%1"_s.arg(101 + i); }
    static QString tag(int i) { return u"s%1"_s.arg(i, 2, 10, QLatin1Char('0')); }

    std::unique_ptr<NetProcess> started(const QString& name) {
        auto process = start(0, kProbe, name);
        EXPECT_TRUE(process->waitFor(u"broadcast name: "_s)) << "did not start";
        return process;
    }

    // A sender from the i-th address whose frames carry name-0000, name-0001, ... Peers run on
    // machines of their own; here they share the receiver's processors, so they yield to it.
    std::unique_ptr<NetProcess> sender(int i, const QString& name, const QStringList& options) {
        return std::make_unique<NetProcess>(
            lab, 1, u"nice"_s,
            QStringList{u"-n"_s, u"19"_s, kSender, u"--to"_s, lab.address(0), u"--from"_s,
                        senderAddress(i), u"--tag"_s, name} +
                options);
    }

    int storedRows() { return sqlite(0, u"select count(*) from message"_s).toInt(); }

    // Waits, printing nothing and reading what the receiver prints, until the table holds at
    // least rows rows, or stops growing for a few seconds, or the wait ends. Gives the count.
    int settle(NetProcess& receiver, int rows, std::chrono::milliseconds timeout) {
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer still;
        still.start();
        int count = storedRows();
        while (count < rows && clock.elapsed() < timeout.count() && still.elapsed() < 5000) {
            receiver.pump(100ms);
            const int now = storedRows();
            if (now != count) {
                still.start();
            }
            count = now;
        }
        return count;
    }

    // Each stored content with the sender address it was stored under, in row order.
    QList<std::pair<QString, QString>> storedContents() {
        QList<std::pair<QString, QString>> rows;
        const QString out = sqlite(0, u"select content, ipAddress from message order by id"_s);
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            rows.append({line.section(u'|', 0, 0), line.section(u'|', 1)});
        }
        return rows;
    }

    // The receiver's "stall: MS ms, busy MS ms" since the last call.
    static std::string stall(NetProcess& receiver) {
        receiver.send(u"stall"_s);
        const auto line = receiver.waitFor(u"stall: "_s);
        return line ? line->section(u"stall: "_s, 1).toStdString() : "not answered";
    }
};

TEST_F(LoadNet, TwentyPeersFloodingOneReceiverHaveEveryFrameStoredExactlyOnce) {
    for (int i = 0; i < kSenders; ++i) {
        ASSERT_TRUE(lab.addAddress(1, senderAddress(i) + u"/24"_s));
    }
    auto receiver = started(u"Receiver"_s);

    // The user is reading the conversation with one of the flooding peers, so its frames also
    // reach the device list's preview and the open conversation, not only the database.
    ASSERT_TRUE(
        lab.runIn(1, {kUdpTool, u"--to"_s, lab.address(0), u"--from"_s, senderAddress(0),
                      u"--payload"_s, uR"({"deviceName":"Flood","type":"05","version":"1.0"})"_s}));
    ASSERT_TRUE(lists(*receiver, u"devices: Flood@"_s + senderAddress(0) + u'='));
    receiver->send(u"select "_s + senderAddress(0));
    // Nothing listens on the sender's side; the open conversation is what matters here. Its
    // history load, due shortly after, is let by first.
    ASSERT_TRUE(receiver->waitFor(u"connect "_s));
    receiver->pump(500ms);

    stall(*receiver);  // from here on
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<NetProcess>> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(sender(i, tag(i),
                                 {u"--frames"_s, QString::number(kFramesEach), u"--seconds"_s,
                                  u"40"_s, u"--wait-ms"_s, u"40000"_s}));
    }
    // Each sender ends by itself once its frames are answered or its time is up.
    for (auto& s : senders) {
        s->waitFor(u"sent "_s,
                   std::chrono::milliseconds(std::max<qint64>(0, 50000 - clock.elapsed())));
    }
    const int rows = settle(*receiver, kSenders * kFramesEach, 10s);
    const qint64 elapsed = clock.elapsed();
    const std::string worst = stall(*receiver);

    for (int i = 0; i < kSenders; ++i) {
        EXPECT_TRUE(senders[i]->finish(5s) &&
                    senders[i]->count(u"sent %1 replies %1"_s.arg(kFramesEach)) == 1)
            << tag(i).toStdString() << ": " << senders[i]->lines().join(u'\n').toStdString();
    }

    QHash<QString, QString> expected;  // content to the address it must be stored under
    for (int i = 0; i < kSenders; ++i) {
        for (int n = 0; n < kFramesEach; ++n) {
            expected.insert(tag(i) + u"-%1"_s.arg(n, 4, 10, QLatin1Char('0')), senderAddress(i));
        }
    }
    QSet<QString> seen;
    QStringList faults;
    for (const auto& [content, address] : storedContents()) {
        if (!expected.contains(content)) {
            faults << u"unexpected "_s + content;
        } else if (seen.contains(content)) {
            faults << u"twice "_s + content;
        } else if (expected.value(content) != address) {
            faults << content + u" stored as from "_s + address;
        }
        seen.insert(content);
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!seen.contains(it.key())) {
            faults << u"missing "_s + it.key();
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults, the first: "
                                  << faults.mid(0, 10).join(u", "_s).toStdString();
    EXPECT_EQ(sqlite(0, u"pragma integrity_check"_s), u"ok"_s);

    // A figure to read, not a verdict: the machine running the tests decides it.
    std::cout << "load: " << rows << " rows from " << kSenders << " senders stored in " << elapsed
              << " ms (" << (elapsed > 0 ? rows * 1000 / elapsed : 0)
              << " frames/s); longest event-loop stall " << worst << std::endl;

    receiver->send(u"close"_s);
    EXPECT_TRUE(receiver->finish(15s));
}

TEST_F(LoadNet, AReceiverKilledMidStreamComesBackWithEveryRowStoredBeforeTheKill) {
    ASSERT_TRUE(lab.addAddress(1, senderAddress(0) + u"/24"_s));
    auto receiver = started(u"Receiver"_s);
    // Paced, so the stream lasts past the kill without filling the disk of a slow machine.
    auto stream = sender(0, u"k"_s,
                         {u"--frames"_s, u"0"_s, u"--interval-us"_s, u"500"_s, u"--seconds"_s,
                          u"30"_s, u"--wait-ms"_s, u"0"_s});
    ASSERT_GE(settle(*receiver, 200, 15s), 200) << "the stream did not arrive";

    // Read from the live database while the program writes to it.
    QSet<QString> before;
    for (const auto& row : storedContents()) {
        before.insert(row.first);
    }
    receiver->pump(1500ms);
    const int atKill = storedRows();
    ASSERT_GT(atKill, before.size()) << "the stream stopped before the kill";
    ::kill(static_cast<pid_t>(receiver->pid()), SIGKILL);
    receiver->finish(5s);
    stream->finish(10s);  // its connection is reset; it stops by itself

    auto again = started(u"Receiver"_s);
    EXPECT_EQ(sqlite(0, u"pragma integrity_check"_s), u"ok"_s);
    QStringList lost;
    QSet<QString> after;
    for (const auto& row : storedContents()) {
        after.insert(row.first);
    }
    for (const QString& content : before) {
        if (!after.contains(content)) {
            lost << content;
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " of " << before.size() << " rows lost, e.g. "
                                << lost.mid(0, 10).join(u", "_s).toStdString();
    EXPECT_EQ(after.size(), storedRows()) << "a frame was stored twice";

    // The recovered database takes new rows.
    auto more = sender(
        0, u"m"_s, {u"--frames"_s, u"20"_s, u"--seconds"_s, u"10"_s, u"--wait-ms"_s, u"10000"_s});
    EXPECT_TRUE(more->finish(15s)) << more->lines().join(u'\n').toStdString();
    EXPECT_EQ(settle(*again, after.size() + 20, 10s), after.size() + 20);

    again->send(u"close"_s);
    EXPECT_TRUE(again->finish(15s));
}

}  // namespace
}  // namespace vexo::testing
