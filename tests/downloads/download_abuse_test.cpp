// The download server under abuse on loopback: floods of malformed requests and connections that
// send nothing must neither crash it, nor draw a success answer, nor lock a real client out.
#include "curl_client.h"
#include "http_junk.h"

#include "downloads/download_list.h"
#include "downloads/download_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::curlAvailable;
using test::CurlReply;
using test::curlRequest;
using test::HttpAnswers;
using test::HttpJunk;
using test::printable;
using test::readAnswers;

constexpr std::uint64_t kSeed = 20240917;
constexpr std::uint64_t kJunkRequests = 10000;
// Far beyond anything the server needs to close a connection whose client has stopped sending;
// only a hang gets there.
constexpr auto kHangBound = 20s;

// A TCP connection to the server from a chosen loopback address, without blocking.
int connectFrom(const char* source, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 &&
         errno != EINPROGRESS)) {
        ADD_FAILURE() << "cannot connect from " << source << ": " << std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Reads what is there; true once the server has closed the connection (end or reset).
bool drain(int fd, std::string& into) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
}

// One junk request on a connection of its own.
struct Exchange {
    std::uint64_t number = 0;
    std::string request;
    std::string received;
    int fd = -1;
    std::size_t sent = 0;
    bool halfClosed = false;
    bool hung = false;
    Clock::time_point lastActivity;
    Clock::time_point halfClosedAt;
};

// Sends every request on a connection of its own, several at once from several loopback
// addresses (each well within its per-peer share), and reads until the server closes. When the
// server has gone quiet with the connection still open (it answered and keeps the connection
// alive, or waits for the rest of a cut request) the client ends its sending side, as a client
// that gives up does, and reads on until the close.
void exchangeAll(quint16 port, std::uint64_t count,
                 const std::function<std::string(std::uint64_t)>& make,
                 const std::function<void(const Exchange&)>& check) {
    static const char* const kSources[] = {"127.0.0.20", "127.0.0.21", "127.0.0.22", "127.0.0.23",
                                           "127.0.0.24", "127.0.0.25", "127.0.0.26", "127.0.0.27"};
    constexpr std::size_t kParallel = 48;
    constexpr auto kQuiet = 50ms;
    std::vector<Exchange> running;
    std::uint64_t next = 0;
    while (next < count || !running.empty()) {
        while (next < count && running.size() < kParallel) {
            Exchange e;
            e.number = next;
            e.request = make(next);
            e.fd = connectFrom(kSources[next % std::size(kSources)], port);
            e.lastActivity = Clock::now();
            ++next;
            if (e.fd < 0) {
                return;
            }
            running.push_back(std::move(e));
        }
        std::vector<pollfd> fds;
        for (const Exchange& e : running) {
            fds.push_back(
                {e.fd, static_cast<short>(POLLIN | (e.sent < e.request.size() ? POLLOUT : 0)), 0});
        }
        ::poll(fds.data(), fds.size(), 20);
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < running.size();) {
            Exchange& e = running[i];
            bool ended = false;
            if (fds[i].revents & POLLOUT) {
                const ssize_t n = ::send(e.fd, e.request.data() + e.sent, e.request.size() - e.sent,
                                         MSG_NOSIGNAL);
                if (n > 0) {
                    e.sent += static_cast<size_t>(n);
                    e.lastActivity = now;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    e.sent = e.request.size();  // closed by the server while we were sending
                }
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const std::size_t before = e.received.size();
                ended = drain(e.fd, e.received);
                if (e.received.size() != before) {
                    e.lastActivity = now;
                }
            }
            if (!ended && !e.halfClosed && now - e.lastActivity > kQuiet &&
                e.sent == e.request.size()) {
                ::shutdown(e.fd, SHUT_WR);
                e.halfClosed = true;
                e.halfClosedAt = now;
            }
            if (!ended &&
                (e.halfClosed ? now - e.halfClosedAt : now - e.lastActivity) > kHangBound) {
                e.hung = ended = true;
            }
            if (ended) {
                ::close(e.fd);
                check(e);
                running[i] = std::move(running.back());
                running.pop_back();
                fds[i] = fds.back();
                fds.pop_back();
            } else {
                ++i;
            }
        }
    }
}

// A server over one offered file, beside a file that is never offered.
class DownloadAbuseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!curlAvailable()) {
            GTEST_SKIP() << "curl is not installed";
        }
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("offer"));
        for (qint64 i = 0; i < (1 << 20); ++i) {
            bytes_.append(static_cast<char>((i * 7919 + i / 251) % 256));
        }
        write(QStringLiteral("offer/real.bin"), bytes_);
        write(QStringLiteral("offer/secret.txt"), "never offered");
        write(QStringLiteral("secret.txt"), "never offered");
        offered_.append(dir_.filePath(QStringLiteral("offer/real.bin")));
    }

    void write(const QString& relative, const QByteArray& bytes) {
        QFile file(dir_.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The offered file fetched by curl from another loopback address than the abusers'.
    void expectRealDownload(quint16 port) {
        const CurlReply reply = curlRequest(
            port, "/real.bin", {QStringLiteral("--interface"), QStringLiteral("127.0.0.9")});
        EXPECT_EQ(reply.exitCode, 0);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body == bytes_)
            << "the downloaded bytes differ (" << reply.body.size() << " bytes)";
    }

    QTemporaryDir dir_;
    QByteArray bytes_;
    DownloadList offered_;
};

TEST_F(DownloadAbuseTest, JunkAndIdleConnectionsGetNoFileAndLeaveTheServerServing) {
    // The product's limits, with only the idle timeout short enough for a test to wait out.
    DownloadServer::Limits limits;
    limits.idleTimeoutSeconds = 2;
    DownloadServer server(offered_, limits);
    ASSERT_TRUE(server.start(0, QStringLiteral("127.0.0.1")));

    const HttpJunk junk(kSeed, {"real.bin", "secret.txt"});
    std::map<int, int> answered;  // status -> how often the server answered with it
    int closedSilently = 0;
    int faults = 0;
    exchangeAll(
        server.port(), kJunkRequests, [&](std::uint64_t n) { return junk.request(n); },
        [&](const Exchange& e) {
            const HttpAnswers answers = readAnswers(e.received);
            std::string fault = e.hung ? "the server neither answered nor closed" : "";
            if (fault.empty() && !answers.malformed.empty()) {
                fault = answers.malformed;
            }
            for (int status : answers.statuses) {
                ++answered[status];
                // 100 Continue is only the go-ahead for a body; 505 is the answer
                // to an HTTP version the server does not speak.
                const bool refusal = (status >= 400 && status <= 499) || status == 505;
                if (fault.empty() && status != 100 && !refusal) {
                    fault = "answered " + std::to_string(status);
                }
            }
            closedSilently += answers.statuses.empty() ? 1 : 0;
            if (!fault.empty() && ++faults <= 10) {
                ADD_FAILURE() << "case " << e.number << " (seed " << kSeed << "): " << fault
                              << "\nrequest: " << printable(e.request)
                              << "\nanswer: " << printable(e.received, 400);
            }
        });
    EXPECT_EQ(faults, 0);
    std::cout << "junk answers by status:";
    for (const auto& [status, connections] : answered) {
        std::cout << ' ' << status << 'x' << connections;
    }
    std::cout << "; closed without an answer: " << closedSilently << '\n';
    // The server does read the junk: it turns requests for unknown names away and rejects what
    // it cannot parse, rather than only dropping connections.
    EXPECT_GT(answered[403], 0);
    EXPECT_GT(answered[400], 0);

    // Every place taken by clients that send nothing or half a request, from several peers, each
    // within its share. A real client waits until the idle timeout frees a place, then gets the
    // whole file, and every idle connection has been closed by the server.
    static const char* const kIdlePeers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    const auto perPeer = static_cast<unsigned>(limits.connections / std::size(kIdlePeers));
    ASSERT_LE(perPeer, limits.connectionsPerPeer);
    std::vector<int> idle;
    for (const char* peer : kIdlePeers) {
        for (unsigned i = 0; i < perPeer; ++i) {
            idle.push_back(connectFrom(peer, server.port()));
            if (i % 2 == 1) {
                pollfd connected{idle.back(), POLLOUT, 0};
                ::poll(&connected, 1, 1000);
                ::send(idle.back(), "GET /real.bin HTTP/1.1\r\nHo", 26, MSG_NOSIGNAL);
            }
        }
    }
    expectRealDownload(server.port());
    for (int fd : idle) {
        pollfd closed{fd, POLLIN, 0};
        const auto deadline = Clock::now() + kHangBound;
        std::string ignored;
        bool ended = false;
        while (!ended && Clock::now() < deadline) {
            ::poll(&closed, 1, 100);
            ended = drain(fd, ignored);
        }
        EXPECT_TRUE(ended) << "an idle connection was never closed";
        ::close(fd);
    }
    expectRealDownload(server.port());
}

// Sound requests find the file whatever the request line's layout; near misses are refused.
TEST_F(DownloadAbuseTest, SoundRequestLinesFindTheFile) {
    using namespace std::string_literals;
    DownloadServer server(offered_);
    ASSERT_TRUE(server.start(0, QStringLiteral("127.0.0.1")));
    const std::string host = "\r\nHost: vexo\r\n\r\n";
    struct Row {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Row> rows = {
        {"plain", "GET /real.bin HTTP/1.1" + host, 200},
        {"a NUL byte before the name", "GET /x\0real.bin HTTP/1.1"s + host, 403},
        {"HTTP/1.0", "GET /real.bin HTTP/1.0\r\n\r\n", 200},
        {"blanks before the target", "GET   /real.bin HTTP/1.1" + host, 200},
        {"query", "GET /real.bin?x=1 HTTP/1.1" + host, 403},
        {"header block larger than the first read",
         "GET /real.bin HTTP/1.1\r\nHost: vexo\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n",
         200},
    };
    exchangeAll(
        server.port(), rows.size(), [&](std::uint64_t n) { return rows[n].request; },
        [&](const Exchange& e) {
            const Row& row = rows[e.number];
            const HttpAnswers answers = readAnswers(e.received);
            ASSERT_FALSE(answers.statuses.empty()) << row.what;
            EXPECT_EQ(answers.statuses.front(), row.status) << row.what;
            if (row.status == 200) {
                EXPECT_EQ(e.received.size() - e.received.find("\r\n\r\n") - 4,
                          static_cast<std::size_t>(bytes_.size()))
                    << row.what;
            }
        });
}

// With the product's limits as they are (a minute's idle timeout), a peer that holds all the
// connections it may have is turned away for more at once, and another peer is served without
// waiting for anything to time out.
TEST_F(DownloadAbuseTest, APeerOverItsShareIsTurnedAwayAndOthersAreServed) {
    DownloadServer server(offered_);
    ASSERT_TRUE(server.start(0, QStringLiteral("127.0.0.1")));
    const unsigned share = DownloadServer::Limits{}.connectionsPerPeer;
    std::vector<int> greedy;
    for (unsigned i = 0; i <= share; ++i) {
        greedy.push_back(connectFrom("127.0.0.2", server.port()));
    }
    // Exactly one connection, the one past the share, is closed; the rest stay.
    std::vector<bool> ended(greedy.size(), false);
    const auto deadline = Clock::now() + kHangBound;
    std::string ignored;
    while (std::count(ended.begin(), ended.end(), true) == 0 && Clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (int fd : greedy) {
            fds.push_back({fd, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 100);
        for (std::size_t i = 0; i < greedy.size(); ++i) {
            ended[i] = drain(greedy[i], ignored);
        }
    }
    EXPECT_EQ(std::count(ended.begin(), ended.end(), true), 1);

    expectRealDownload(server.port());
    for (int fd : greedy) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace vexo
