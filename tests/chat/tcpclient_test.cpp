#include "chat/tcpclient.h"
#include "chat/chat_frames.h"
#include "chat/keepalive.h"
#include "chat/tcpserver.h"
#include "chat_harness.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

using namespace std::chrono_literals;
using test::ConsoleCapture;
using test::waitFor;

// One report from the client's connect callback; the defaulted equality lets whole report lists be
// compared in one expectation.
struct Outcome {
    QString name;
    QString address;
    bool success;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A listener whose accept queue is full: connection attempts to it neither succeed nor fail.
class FullListener final {
  public:
    FullListener(const char* address, quint16 port) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        auto* target = reinterpret_cast<sockaddr*>(&where);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ok = listener >= 0 && ::bind(listener, target, sizeof where) == 0 &&
             ::listen(listener, 0) == 0;
        // The first filler takes the only place in the queue; the rest make sure it is full.
        for (int i = 0; ok && i < 3; ++i) {
            // Only the first filler blocks and must connect; the later ones are non-blocking, so
            // their connect returns at once without finishing and its result is ignored.
            const int fd = ::socket(AF_INET, SOCK_STREAM | (i > 0 ? SOCK_NONBLOCK : 0), 0);
            fillers.push_back(fd);
            ok = fd >= 0 && (::connect(fd, target, sizeof where) == 0 || i > 0);
        }
    }
    ~FullListener() {
        for (int fd : fillers) {
            ::close(fd);
        }
        ::close(listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // Tests assert this before relying on the queue being full.
    bool ok = false;

  private:
    int listener = -1;
    std::vector<int> fillers;
};

int intOption(qintptr fd, int level, int name) {
    // Starts at -1 so that a read that writes nothing cannot match any of the expected option
    // values.
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(static_cast<int>(fd), level, name, &value, &size);
    return value;
}

// A chat server on 127.0.0.1 and a client aimed at its port; other loopback addresses on the
// same port stand in for other peers.
class ChatClientTest : public ::testing::Test {
  protected:
    // port is still 0 here, so the server takes a free port. Saving it lets the client and any
    // later startServer use that same port.
    void SetUp() override {
        startServer();
        ASSERT_TRUE(server->isListening());
        port = server->serverPort();
        client = std::make_unique<TCPClient>(port);
    }

    // Only data deliveries are kept in received; other callback kinds are ignored.
    void startServer() {
        server = std::make_unique<TCPServer>(port, QHostAddress(QHostAddress::LocalHost));
        server->start([this](int kind, const QString&, const QString& data) {
            if (kind == TCPServer::kData) {
                received << data;
            }
        });
    }

    TCPClient::Callback recorder() {
        return [this](const QString& name, const QString& address, bool success) {
            outcomes.push_back({name, address, success});
        };
    }

    // Counting from the size before the call keeps an earlier report from being taken as this
    // attempt's result. The call is true only if the new report is a success.
    bool connectTo(const QString& address) {
        const size_t before = outcomes.size();
        client->connect(QStringLiteral("peer"), address, recorder());
        return waitFor([&] { return outcomes.size() > before; }) && outcomes.back().success;
    }

    const QString here = QStringLiteral("127.0.0.1");
    ConsoleCapture log;
    QStringList received;
    std::vector<Outcome> outcomes;
    quint16 port = 0;
    std::unique_ptr<TCPServer> server;
    std::unique_ptr<TCPClient> client;
};

TEST_F(ChatClientTest, SendsFramesAndLogsTheReplies) {
    EXPECT_EQ(client->connectState(), TCPClient::kNeverConnected);
    // Before any connect there is no socket, so this frame must not reach the server; received
    // later holds only the two frames sent after connecting.
    client->sendData(encodeTextFrame(QStringLiteral("lost")));  // nothing to write to yet

    ASSERT_TRUE(connectTo(here));
    EXPECT_EQ(outcomes, (std::vector<Outcome>{{QStringLiteral("peer"), here, true}}));
    EXPECT_EQ(client->connectState(), TCPClient::kConnected);

    client->sendData(encodeTextFrame(QStringLiteral("Hi")));
    client->sendData(QString::fromUtf8(encodeFileOfferFrame(QStringLiteral("a b.pdf"))));
    ASSERT_TRUE(waitFor([&] {
        // The two replies may be logged on separate lines or run together in one read, so either
        // form counts as both having arrived.
        return log.count(QStringLiteral("\"OK\"}")) >= 2 || log.has(QStringLiteral("\"OK\"}{"));
    }));
    EXPECT_EQ(received,
              (QStringList{QString::fromUtf8(encodeTextFrame(QStringLiteral("Hi"))),
                           QString::fromUtf8(encodeFileOfferFrame(QStringLiteral("a b.pdf")))}));
    EXPECT_TRUE(log.has(QStringLiteral("bbbb:{\"type\":0,\"content\":\"OK\"}")));
}

TEST_F(ChatClientTest, ConnectionHasKeepaliveAndNoDelay) {
    ASSERT_TRUE(connectTo(here));
    // Reads the options straight from the connected descriptor, checking that the client turned on
    // keepalive and no-delay for this connection.
    const qintptr fd = client->socket()->socketDescriptor();
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
}

// macOS and iOS share one table, Android and Linux share another, and Windows has its own. Every
// table carries the same four values: 1, 60, 10 and 6.
TEST(Keepalive, EachPlatformUsesItsOwnOptionNumbers) {
    const std::vector<SocketOption> apple = {
        {0xFFFF, 8, 1}, {6, 0x10, 60}, {6, 0x101, 10}, {6, 0x102, 6}};
    const std::vector<SocketOption> linuxKernel = {{1, 9, 1}, {6, 4, 60}, {6, 5, 10}, {6, 6, 6}};
    const std::vector<SocketOption> windows = {{0xFFFF, 8, 1}, {6, 3, 60}, {6, 17, 10}, {6, 16, 6}};
    EXPECT_EQ(keepaliveOptions(Platform::macos), apple);
    EXPECT_EQ(keepaliveOptions(Platform::ios), apple);
    EXPECT_EQ(keepaliveOptions(Platform::android), linuxKernel);
    EXPECT_EQ(keepaliveOptions(Platform::linux), linuxKernel);
    EXPECT_EQ(keepaliveOptions(Platform::windows), windows);
}

TEST_F(ChatClientTest, FailedAttemptsEndInStateTwoAndKeepTheLastConnection) {
    const std::vector<std::pair<std::string, QString>> failing = {
        {"nothing listens there", QStringLiteral("127.0.0.4")},
        {"not an address", QStringLiteral("peer.local")},
        {"not IPv4", QStringLiteral("::1")},
        {"empty", QString()},
    };
    for (const auto& [why, address] : failing) {
        SCOPED_TRACE(why);
        client->connect(QStringLiteral("x"), address, recorder());
        // An empty list right after connect shows that even input rejected at once is reported
        // later, never from inside the call.
        EXPECT_TRUE(outcomes.empty()) << "reported from inside connect";
        ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
        EXPECT_EQ(outcomes, (std::vector<Outcome>{{QStringLiteral("x"), address, false}}));
        EXPECT_EQ(client->connectState(), TCPClient::kClosed);
        // With no earlier connection, a failed attempt leaves the client without a socket.
        EXPECT_EQ(client->socket(), nullptr);
        outcomes.clear();
    }

    // Named another peer without a disconnect first: when that fails, the earlier connection
    // is closed too, so nothing meant for the new peer reaches the old one.
    ASSERT_TRUE(connectTo(here));
    QTcpSocket* const connected = client->socket();
    outcomes.clear();
    client->connect(QStringLiteral("x"), QStringLiteral("127.0.0.4"), recorder());
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    EXPECT_FALSE(outcomes.back().success);
    EXPECT_EQ(client->connectState(), TCPClient::kClosed);
    // The socket object of the old connection is kept even though the state is now closed.
    EXPECT_EQ(client->socket(), connected);
    client->sendData(encodeTextFrame(QStringLiteral("meant for 127.0.0.4")));
    ASSERT_TRUE(
        waitFor([&] { return log.has(QStringLiteral("chat connection from 127.0.0.1 ended")); }));
    // The server logs that the old connection ended, and it receives nothing, so the frame aimed
    // at the failed peer never reached 127.0.0.1.
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(ChatClientTest, AttemptThatHangsTimesOut) {
    FullListener silent("127.0.0.3", port);
    ASSERT_TRUE(silent.ok);
    // A short timeout, so the hung attempt to the full listener fails within the wait.
    client->setConnectTimeout(200ms);
    client->connect(QStringLiteral("slow"), QStringLiteral("127.0.0.3"), recorder());
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes,
              (std::vector<Outcome>{{QStringLiteral("slow"), QStringLiteral("127.0.0.3"), false}}));
    EXPECT_EQ(client->connectState(), TCPClient::kClosed);
    EXPECT_TRUE(log.has(QStringLiteral("timed out")));
}

TEST_F(ChatClientTest, LaterConnectAbandonsThePendingOne) {
    FullListener silent("127.0.0.3", port);
    ASSERT_TRUE(silent.ok);
    client->setConnectTimeout(200ms);
    client->connect(QStringLiteral("A"), QStringLiteral("127.0.0.3"), recorder());
    // B is started while A still hangs; A's attempt has to be dropped rather than left to finish.
    client->connect(QStringLiteral("B"), here, recorder());
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    QTest::qWait(400);  // past A's timeout: it must not report anything any more

    EXPECT_EQ(outcomes, (std::vector<Outcome>{{QStringLiteral("B"), here, true}}));
    EXPECT_EQ(client->connectState(), TCPClient::kConnected);
    EXPECT_EQ(client->socket()->peerAddress(), QHostAddress(here));
    // A single QTcpSocket child shows that A's socket was removed, not merely left silent.
    EXPECT_EQ(client->findChildren<QTcpSocket*>().size(), 1);
    EXPECT_TRUE(log.has(QStringLiteral("connect to 127.0.0.3 abandoned")));
}

TEST_F(ChatClientTest, ConnectingElsewhereClosesThePreviousConnection) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), port));
    QTcpSocket* first = nullptr;
    QObject::connect(&other, &QTcpServer::newConnection, &other,
                     [&] { first = other.nextPendingConnection(); });
    ASSERT_TRUE(connectTo(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitFor([&] { return first != nullptr; }));

    ASSERT_TRUE(connectTo(here));
    // The first peer sees its connection close once the client has connected to 127.0.0.1.
    ASSERT_TRUE(waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(client->socket()->peerAddress(), QHostAddress(here));
    EXPECT_EQ(client->connectState(), TCPClient::kConnected);
    EXPECT_FALSE(log.has(QStringLiteral("ccccc")));  // the replaced connection ends quietly
}

TEST_F(ChatClientTest, DisconnectOnlyActsWhenConnected) {
    // Calling disconnect twice with nothing connected keeps the never-connected state and logs
    // nothing.
    client->disconnect();
    client->disconnect();
    EXPECT_EQ(client->connectState(), TCPClient::kNeverConnected);
    EXPECT_TRUE(log.lines.isEmpty());

    ASSERT_TRUE(connectTo(here));
    client->disconnect();
    EXPECT_EQ(client->connectState(), TCPClient::kClosed);
    ASSERT_TRUE(
        waitFor([&] { return log.has(QStringLiteral("chat connection from 127.0.0.1 ended")); }));
    const qsizetype linesAfterFirst = log.lines.size();
    // A second disconnect after closing changes neither the state nor the log.
    client->disconnect();
    EXPECT_EQ(client->connectState(), TCPClient::kClosed);
    EXPECT_EQ(log.lines.size(), linesAfterFirst);
    EXPECT_NE(client->socket(), nullptr);  // the ended connection is kept
}

TEST_F(ChatClientTest, PeerQuittingEndsInStateTwoUntilTheNextConnect) {
    ASSERT_TRUE(connectTo(here));
    // Destroying the server closes the client's connection from the far side.
    server.reset();  // the peer's program quits
    ASSERT_TRUE(waitFor([&] { return client->connectState() == TCPClient::kClosed; }));
    EXPECT_TRUE(log.has(QStringLiteral("ccccc")));

    client->sendData(encodeTextFrame(QStringLiteral("into the void")));
    // Sending on the ended connection logs a failure and leaves the state closed.
    EXPECT_TRUE(log.has(QStringLiteral("send failed")));
    EXPECT_EQ(client->connectState(), TCPClient::kClosed);

    // startServer reuses the saved port, so the client can reach the peer again at the same
    // address.
    startServer();  // the peer is back on the same port
    ASSERT_TRUE(server->isListening());
    ASSERT_TRUE(connectTo(here));
    EXPECT_EQ(client->connectState(), TCPClient::kConnected);
    client->sendData(encodeTextFrame(QStringLiteral("again")));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), QString::fromUtf8(encodeTextFrame(QStringLiteral("again"))));
}

}  // namespace
}  // namespace vexo
