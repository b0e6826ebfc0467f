#include "chat/tcpserver.h"
#include "chat/chat_frames.h"
#include "chat/frame_splitter.h"
#include "chat_harness.h"

#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vexo {
namespace {

using test::ConsoleCapture;
using test::RawPeer;
using test::waitFor;

const QByteArray kReply = R"({"type":0,"content":"OK"})";

QByteArray replies(int n) {
    return kReply.repeated(n);
}

struct Delivery {
    int kind;
    QString address;
    QString data;
};

// A chat server on a free loopback port whose owner behaves like the home screen's: it parses
// each frame and fails (throws) on one it cannot use.
class ChatServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<TCPServer>(0, QHostAddress(QHostAddress::LocalHost));
        server->start([this](int kind, const QString& address, const QString& data) {
            deliveries.push_back({kind, address, data});
            if (kind != TCPServer::kData) {
                return;
            }
            if (onData) {
                onData(data);
            }
            QString error;
            if (!parseChatFrame(data, error)) {
                throw std::runtime_error(error.toStdString());
            }
        });
        ASSERT_TRUE(server->isListening());
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries.front().kind, TCPServer::kListening);
        deliveries.clear();
    }

    std::vector<QString> dataFrom(const QString& address) const {
        std::vector<QString> out;
        for (const Delivery& d : deliveries) {
            if (d.kind == TCPServer::kData && d.address == address) {
                out.push_back(d.data);
            }
        }
        return out;
    }

    bool delivered(const QByteArray& frame) const {
        for (const Delivery& d : deliveries) {
            if (d.data.toUtf8() == frame) {
                return true;
            }
        }
        return false;
    }

    ConsoleCapture log;
    std::vector<Delivery> deliveries;
    std::function<void(const QString&)> onData;
    std::unique_ptr<TCPServer> server;
};

const QString kLoopback = QStringLiteral("127.0.0.1");

struct WireCase {
    std::string name;
    std::vector<QByteArray> writes;  // each write goes out on its own, a moment after the last
    std::vector<QByteArray> delivered;
    int replies;
    QString logged;  // a piece of the console line the case must produce, if any
};

// Test names carry the case; this keeps gtest from dumping the case's bytes beside them.
void PrintTo(const WireCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatServerWire : public ChatServerTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(ChatServerWire, DeliversWholeFramesAndAnswersEach) {
    const WireCase& c = GetParam();
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(server->serverPort()));
    for (const QByteArray& bytes : c.writes) {
        peer.write(bytes);
        QTest::qWait(20);  // lets the server read each write separately
    }
    // A closing frame marks the end: everything before it has been handled once it arrives.
    const QByteArray last = encodeTextFrame(QStringLiteral("last"));
    peer.write(last);
    ASSERT_TRUE(waitFor([&] { return delivered(last); }));
    // Every reply is written by now, so what has arrived once the socket is drained is all.
    ASSERT_TRUE(waitFor([&] { return peer.drained(replies(c.replies + 1).size()); }));

    std::vector<QString> expected;
    for (const QByteArray& frame : c.delivered) {
        expected.push_back(QString::fromUtf8(frame));
    }
    expected.push_back(QString::fromUtf8(last));
    EXPECT_EQ(dataFrom(kLoopback), expected);
    EXPECT_EQ(peer.received, replies(c.replies + 1));
    if (!c.logged.isEmpty()) {
        EXPECT_TRUE(log.has(c.logged)) << log.lines.join(QLatin1Char('\n')).toStdString();
    }
}

// Too long an object is dropped; what follows it on the connection still comes through.
WireCase oversizeCase(const std::string& name, const QByteArray& huge) {
    const QByteArray after = encodeTextFrame(QStringLiteral("after"));
    return {name, {huge, after}, {after}, 1, QStringLiteral("dropped a frame longer than")};
}

std::vector<WireCase> wireCases() {
    const QByteArray hi = encodeTextFrame(QStringLiteral("Hi"));
    const QByteArray offer = encodeFileOfferFrame(QStringLiteral("a b.pdf"));
    const QByteArray chinese = encodeTextFrame(QStringLiteral("你好"));
    const qsizetype inside = chinese.indexOf("\xE4\xBD\xA0") + 1;  // between a character's bytes
    const QByteArray bad = "{\"content\":\"\xFF\xFE\",\"name\":\"\",\"type\":\"1\"}";
    const QByteArray typeNumber = R"({"content":"hi","name":"","type":1})";
    return {
        {"ExactBytes", {hi}, {hi}, 1, {}},
        {"TwoFramesInOneWrite", {hi + offer}, {hi, offer}, 2, {}},
        {"FrameSplitOverTwoWrites", {hi.left(9), hi.mid(9)}, {hi}, 1, {}},
        {"CharacterSplitOverTwoWrites",
         {chinese.left(inside), chinese.mid(inside)},
         {chinese},
         1,
         {}},
        {"InvalidUtf8ThenValid", {bad, hi}, {hi}, 1, QStringLiteral("not UTF-8")},
        {"GarbageBeforeAFrame",
         {QByteArray("\x00\x01garbage", 9) + hi},
         {hi},
         1,
         QStringLiteral("skipped 9 bytes")},
        {"NotAnObject", {"[1,2,3]", hi}, {hi}, 1, QStringLiteral("skipped 7 bytes")},
        // The owner sees the frame, fails on it, and so no reply goes back for it.
        {"TypeIsANumber", {typeNumber, hi}, {typeNumber, hi}, 1, QStringLiteral("not answered")},
        // Braces and quotes in the text past the limit must not pass for the next frame.
        oversizeCase("OversizeFrame",
                     encodeTextFrame(QString(FrameSplitter::kMaxFrame, QLatin1Char('a')) +
                                     QStringLiteral("{\"}{ \\"))),
        oversizeCase("TenMegabytesWithoutClosingBrace", "{" + QByteArray(10 * 1024 * 1024, 'x')),
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatServerWire, ::testing::ValuesIn(wireCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ChatServerTest, TwoPeersAtOnceEachGetTheirOwnFramesAndReplies) {
    RawPeer first;
    RawPeer second;
    ASSERT_TRUE(first.connectTo(server->serverPort()));
    ASSERT_TRUE(second.connectTo(server->serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    const QByteArray a = encodeTextFrame(QStringLiteral("from the first"));
    const QByteArray b = encodeTextFrame(QStringLiteral("from the second"));

    // Interleaved halves: each connection must keep its own unfinished frame.
    first.write(a.left(10));
    QTest::qWait(20);
    second.write(b.left(12));
    QTest::qWait(20);
    first.write(a.mid(10));
    second.write(b.mid(12));

    ASSERT_TRUE(waitFor([&] { return dataFrom(QStringLiteral("127.0.0.2")).size() == 1; }));
    ASSERT_TRUE(
        waitFor([&] { return first.drained(kReply.size()) && second.drained(kReply.size()); }));
    EXPECT_EQ(dataFrom(kLoopback), std::vector<QString>{QString::fromUtf8(a)});
    EXPECT_EQ(dataFrom(QStringLiteral("127.0.0.2")), std::vector<QString>{QString::fromUtf8(b)});
    EXPECT_EQ(first.received, kReply);
    EXPECT_EQ(second.received, kReply);
}

// Two peers each write a long burst at once and every frame costs the owner a while (a
// millisecond here): the bursts are handled in short turns of the event loop, taking turns
// with each other, not one whole burst in one go while everything else waits.
TEST_F(ChatServerTest, BurstsAreHandledInShortTurnsSharedAmongThePeers) {
    constexpr int kFrames = 200;
    RawPeer first;
    RawPeer second;
    ASSERT_TRUE(first.connectTo(server->serverPort()));
    ASSERT_TRUE(second.connectTo(server->serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("chat connection from")) == 2; }));

    int turn = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    QObject::connect(&turns, &QTimer::timeout, &turns, [&turn] { ++turn; });
    turns.start(1);
    std::vector<int> turnOf;
    onData = [&](const QString&) {
        turnOf.push_back(turn);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto burst = [](const char* tag) {
        QByteArray bytes;
        for (int i = 0; i < kFrames; ++i) {
            bytes += encodeTextFrame(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i));
        }
        return bytes;
    };
    first.write(burst("a"));
    second.write(burst("b"));
    ASSERT_TRUE(waitFor([&] { return deliveries.size() == 2 * kFrames; }, 20000));

    std::map<int, int> perTurn;
    for (int t : turnOf) {
        ++perTurn[t];
    }
    int most = 0;
    for (const auto& [t, n] : perTurn) {
        most = std::max(most, n);
    }
    EXPECT_LT(most, 40) << "frames handled without the event loop getting a turn";
    for (const auto& [address, tag] : {std::pair{kLoopback, "a"}, {u"127.0.0.2"_qs, "b"}}) {
        const std::vector<QString> data = dataFrom(address);
        ASSERT_EQ(data.size(), size_t{kFrames});
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(data[i], QString::fromUtf8(encodeTextFrame(
                                   QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(i))));
        }
    }
    // Neither peer waited for the whole of the other's burst.
    int switches = 0;
    for (size_t i = 1; i < deliveries.size(); ++i) {
        switches += deliveries[i].address != deliveries[i - 1].address ? 1 : 0;
    }
    EXPECT_GT(switches, 2);
    EXPECT_TRUE(waitFor([&] { return first.drained(kFrames * kReply.size()); }));
    EXPECT_EQ(first.received, replies(kFrames));
}

TEST_F(ChatServerTest, CloseRefusesNewPeersButKeepsAcceptedOnes) {
    RawPeer accepted;
    ASSERT_TRUE(accepted.connectTo(server->serverPort()));
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("chat connection from")); }));
    const quint16 port = server->serverPort();
    server->close();
    EXPECT_FALSE(server->isListening());

    RawPeer late;
    late.socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return late.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(late.socket.error(), QAbstractSocket::ConnectionRefusedError);

    const QByteArray hi = encodeTextFrame(QStringLiteral("still here"));
    accepted.write(hi);
    ASSERT_TRUE(waitFor([&] { return accepted.received == kReply; }));
    EXPECT_TRUE(delivered(hi));

    server->close();  // closing twice is harmless
}

TEST_F(ChatServerTest, BindFailureReportsKindZeroAndCloseThenDoesNothing) {
    TCPServer second(server->serverPort(), QHostAddress(QHostAddress::LocalHost));
    std::vector<int> kinds;
    second.start([&](int kind, const QString& address, const QString& data) {
        kinds.push_back(kind);
        EXPECT_TRUE(address.isEmpty());
        EXPECT_TRUE(data.isEmpty());
    });
    EXPECT_EQ(kinds, std::vector<int>{TCPServer::kBindFailed});
    EXPECT_FALSE(second.isListening());
    second.close();

    // The server holding the port is untouched.
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(server->serverPort()));
    peer.write(encodeTextFrame(QStringLiteral("Hi")));
    ASSERT_TRUE(waitFor([&] { return peer.received == kReply; }));
    EXPECT_EQ(kinds.size(), 1u);
}

TEST_F(ChatServerTest, PeersThatSayNothingOrLeaveMidFrameCauseNoCallback) {
    RawPeer silent;
    RawPeer leaving;
    RawPeer other;
    ASSERT_TRUE(silent.connectTo(server->serverPort()));
    ASSERT_TRUE(leaving.connectTo(server->serverPort()));
    ASSERT_TRUE(other.connectTo(server->serverPort()));
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("chat connection from")) == 3; }));

    const QByteArray whole = encodeTextFrame(QStringLiteral("before leaving"));
    leaving.write(whole + encodeTextFrame(QStringLiteral("cut off")).left(15));
    leaving.socket.disconnectFromHost();
    silent.socket.disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("ended inside a frame, 15 bytes")); }));
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral(" ended")) == 2; }));

    // The frame written just before leaving still counts; the cut one does not.
    EXPECT_EQ(dataFrom(kLoopback), std::vector<QString>{QString::fromUtf8(whole)});

    const QByteArray hi = encodeTextFrame(QStringLiteral("Hi"));
    other.write(hi);
    ASSERT_TRUE(waitFor([&] { return other.received == kReply; }));
    EXPECT_EQ(dataFrom(kLoopback).size(), 2u);
}

// A peer's chat client holds one connection at a time, yet nothing stops a host from opening
// hundreds and keeping them (each costs a descriptor and buffers, and a peer that vanished
// leaves its connection behind). Past a few per address the oldest of that address goes;
// other peers are untouched.
TEST_F(ChatServerTest, ManyConnectionsFromOneAddressCloseItsOldest) {
    const QHostAddress crowdAddress(QStringLiteral("127.0.0.5"));
    constexpr int kExtra = 2;
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int i = 0; i < TCPServer::kMaxConnectionsPerPeer + kExtra; ++i) {
        crowd.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(crowd.back()->connectTo(server->serverPort(), crowdAddress));
        // Accepted in order: the oldest is the one that connected first.
        ASSERT_TRUE(waitFor([&] {
            return log.lines.count(QStringLiteral("chat connection from 127.0.0.5")) == i + 1;
        }));
    }
    RawPeer other;
    ASSERT_TRUE(other.connectTo(server->serverPort(), QHostAddress(QStringLiteral("127.0.0.6"))));

    const auto closed = [](const RawPeer& peer) {
        return peer.socket.state() == QAbstractSocket::UnconnectedState;
    };
    ASSERT_TRUE(waitFor([&] { return closed(*crowd[0]) && closed(*crowd[kExtra - 1]); }));

    const QByteArray hi = encodeTextFrame(QStringLiteral("Hi"));
    for (std::size_t i = kExtra; i < crowd.size(); ++i) {
        crowd[i]->write(hi);
    }
    other.write(hi);
    EXPECT_TRUE(waitFor([&] {
        for (std::size_t i = kExtra; i < crowd.size(); ++i) {
            if (crowd[i]->received != kReply) {
                return false;
            }
        }
        return other.received == kReply;
    }));
    EXPECT_EQ(dataFrom(QStringLiteral("127.0.0.5")).size(),
              static_cast<std::size_t>(TCPServer::kMaxConnectionsPerPeer));
}

// While it lives the process has no descriptor to spare: every one below a lowered limit is in
// use. Ends on its own if the test stops early, so later tests run normally.
class DescriptorShortage final {
  public:
    DescriptorShortage() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::dup(0);
        if (lowest < 0) {
            return;
        }
        fillers_.push_back(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest + 64);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            return;
        }
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            fillers_.push_back(fd);
        }
        active_ = true;
    }
    ~DescriptorShortage() { end(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    bool active() const { return active_; }
    void end() {
        for (const int fd : fillers_) {
            ::close(fd);
        }
        fillers_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        active_ = false;
    }

  private:
    rlimit saved_{};
    std::vector<int> fillers_;
    bool active_ = false;
};

// A peer holding many connections can leave the process without descriptors, so that an
// accept fails; once they are free again, the server must take new peers.
TEST_F(ChatServerTest, AcceptsAgainOnceAFailedAcceptHasPassed) {
    constexpr int kCrowd = 16;
    std::vector<int> crowd;
    for (int i = 0; i < kCrowd; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        crowd.push_back(fd);
    }
    DescriptorShortage shortage;
    ASSERT_TRUE(shortage.active());

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const int fd : crowd) {
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // No connection is taken meanwhile: nothing of ours runs short of descriptors half-built
    // (the sanitizers' own checks need descriptors too).
    ASSERT_TRUE(waitFor([&] { return log.has(QStringLiteral("could not accept")); }, 2000));
    const qsizetype accepted = log.count(QStringLiteral("chat connection from"));
    EXPECT_EQ(accepted, 0);

    for (const int fd : crowd) {
        ::close(fd);
    }
    shortage.end();
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral(" ended")) >= accepted; }));

    RawPeer late;
    ASSERT_TRUE(late.connectTo(server->serverPort()));
    late.write(encodeTextFrame(QStringLiteral("Hi")));
    EXPECT_TRUE(waitFor([&] { return late.received == kReply; }));
}

}  // namespace
}  // namespace vexo
