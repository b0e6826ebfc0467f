// A chat peer reduced to its sending side, for the load and crash tests in namespaces: one TCP
// connection to port 2023, text frames written as the real client writes them (one write per
// frame, Nagle off) as fast as the connection takes them or at a set pace, replies read on the
// side and counted.
//   chat_sender --to ADDRESS --tag TAG [--from ADDRESS] [--frames N] [--interval-us N]
//               [--seconds N] [--wait-ms N]
// Frame i carries the text TAG-iiii (i from 0). --frames 0 streams until --seconds have passed
// or the connection fails. --wait-ms bounds the wait for the replies after the last frame.
// Prints "sent N replies M" (and the error, if any) when done; exits 0 only when every frame
// was written and every one answered exactly once.
#include "chat/chat_frames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 2023;
// Long enough for a receiver slowed down by sanitizers, short enough that nothing hangs.
constexpr int kIoTimeoutSeconds = 20;

struct Options {
    const char* to = nullptr;
    const char* from = nullptr;
    std::string tag;
    long frames = 1000;
    long intervalUs = 0;
    long seconds = 30;
    long waitMs = 20000;
};

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --to ADDRESS --tag TAG [--from ADDRESS] [--frames N] "
                 "[--interval-us N] [--seconds N] [--wait-ms N]\n",
                 program);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage(argv[0]);
        }
        const char* value = argv[++i];
        if (arg == "--to") {
            o.to = value;
        } else if (arg == "--from") {
            o.from = value;
        } else if (arg == "--tag") {
            o.tag = value;
        } else if (arg == "--frames") {
            o.frames = std::atol(value);
        } else if (arg == "--interval-us") {
            o.intervalUs = std::atol(value);
        } else if (arg == "--seconds") {
            o.seconds = std::atol(value);
        } else if (arg == "--wait-ms") {
            o.waitMs = std::atol(value);
        } else {
            usage(argv[0]);
        }
    }
    if (!o.to || o.tag.empty() || o.frames < 0 || o.seconds < 1) {
        usage(argv[0]);
    }
    return o;
}

sockaddr_in ipv4(const char* address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", address);
        std::exit(2);
    }
    return a;
}

int connectTo(const Options& o, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval timeout{kIoTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (o.from) {
        const sockaddr_in local = ipv4(o.from, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            error = std::string("bind: ") + std::strerror(errno);
            ::close(fd);
            return -1;
        }
    }
    // SO_SNDTIMEO bounds a blocking connect on Linux as well.
    const sockaddr_in peer = ipv4(o.to, kPort);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = std::string("connect: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Counts the reply frames coming back; anything else the server writes is a fault.
class ReplyReader final {
  public:
    explicit ReplyReader(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~ReplyReader() { finish(); }

    // Ends the reading once the socket is shut down.
    void finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    long replies() const { return replies_.load(); }
    bool stray() const { return stray_.load(); }

  private:
    void run() {
        const QByteArray reply = vexo::encodeReplyFrame();
        std::string pending;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;  // closed, reset, timed out, or shut down by main
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t at = 0;
            while (pending.size() - at >= static_cast<size_t>(reply.size())) {
                if (pending.compare(at, static_cast<size_t>(reply.size()), reply.constData()) !=
                    0) {
                    stray_ = true;
                    return;
                }
                at += static_cast<size_t>(reply.size());
                ++replies_;
            }
            pending.erase(0, at);
        }
    }

    const int fd_;
    std::atomic<long> replies_{0};
    std::atomic<bool> stray_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::string error;
    const int fd = connectTo(o, error);
    if (fd < 0) {
        std::printf("sent 0 replies 0 error %s\n", error.c_str());
        return 1;
    }

    long sent = 0;
    bool stray = false;
    long replies = 0;
    {
        ReplyReader reader(fd);
        const auto end = Clock::now() + std::chrono::seconds(o.seconds);
        char text[64];
        while ((o.frames == 0 || sent < o.frames) && Clock::now() < end) {
            std::snprintf(text, sizeof text, "%s-%04ld", o.tag.c_str(), sent);
            const QByteArray frame = vexo::encodeTextFrame(QString::fromUtf8(text));
            // Blocking: the call returns once the whole frame is queued, as one write.
            const ssize_t n =
                ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL);
            if (n != frame.size()) {
                error = std::string("send: ") + (n < 0 ? std::strerror(errno) : "short write");
                break;
            }
            ++sent;
            if (o.intervalUs > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(o.intervalUs));
            }
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
        while (error.empty() && reader.replies() < sent && !reader.stray() &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A reply too many would only show up a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(error.empty() ? 100 : 0));
        ::shutdown(fd, SHUT_RDWR);
        reader.finish();
        replies = reader.replies();
        stray = reader.stray();
    }
    ::close(fd);

    std::printf("sent %ld replies %ld%s%s%s\n", sent, replies, stray ? " stray bytes" : "",
                error.empty() ? "" : " error ", error.c_str());
    const bool complete =
        error.empty() && !stray && replies == sent && (o.frames == 0 || sent == o.frames);
    return complete ? 0 : 1;
}
