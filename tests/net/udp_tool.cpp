// A bare UDP peer for the namespace tests and benchmarks: sends raw datagrams to port 2023 and
// prints what comes back, without any of the product's code.
//   udp_tool --to ADDRESS [--payload TEXT | --empty] [--from ADDRESS] [--sources FIRST COUNT]
//            [--listen-ms N]
// --sources sends the payload once from each of COUNT consecutive addresses starting at FIRST
// (each must be assigned to this namespace) and prints "sent N in M ms".
// --listen-ms keeps the socket open that long and prints "got <text> <sender>" per datagram.
// --count-ms N only counts datagrams arriving on port 2023 for N ms and prints "received N".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 2023;

int openSocket(const char* from) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    local.sin_addr.s_addr = from ? ::inet_addr(from) : htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "bind %s: %s\n", from ? from : "any", std::strerror(errno));
        std::exit(2);
    }
    return fd;
}

sockaddr_in target(const char* to) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kPort);
    peer.sin_addr.s_addr = ::inet_addr(to);
    return peer;
}

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const char* to = nullptr;
    const char* from = nullptr;
    const char* first = nullptr;
    std::string payload;
    int sources = 0;
    int listenMs = 0;
    int countMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--to" && more) {
            to = argv[++i];
        } else if (arg == "--from" && more) {
            from = argv[++i];
        } else if (arg == "--payload" && more) {
            payload = argv[++i];
        } else if (arg == "--empty") {
            payload.clear();
        } else if (arg == "--sources" && i + 2 < argc) {
            first = argv[++i];
            sources = std::atoi(argv[++i]);
        } else if (arg == "--listen-ms" && more) {
            listenMs = std::atoi(argv[++i]);
        } else if (arg == "--count-ms" && more) {
            countMs = std::atoi(argv[++i]);
        }
    }

    if (countMs > 0) {
        const int fd = openSocket(nullptr);
        const int big = 1 << 22;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        std::printf("ready\n");
        std::fflush(stdout);
        long received = 0;
        char buffer[65536];
        for (const long long end = nowMs() + countMs; nowMs() < end;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(end - nowMs())) > 0 &&
                ::recv(fd, buffer, sizeof buffer, 0) >= 0) {
                ++received;
            }
        }
        std::printf("received %ld\n", received);
        return 0;
    }

    if (!to) {
        std::fprintf(stderr, "udp_tool: --to ADDRESS is required\n");
        return 2;
    }
    const sockaddr_in peer = target(to);

    if (sources > 0) {
        std::vector<int> sockets;
        in_addr_t base = ntohl(::inet_addr(first));
        for (int i = 0; i < sources; ++i) {
            in_addr address{htonl(base + static_cast<in_addr_t>(i))};
            sockets.push_back(openSocket(::inet_ntoa(address)));
        }
        const long long start = nowMs();
        int sent = 0;
        for (const int fd : sockets) {
            sent += ::sendto(fd, payload.data(), payload.size(), 0,
                             reinterpret_cast<const sockaddr*>(&peer), sizeof peer) >= 0;
        }
        std::printf("sent %d in %lld ms\n", sent, nowMs() - start);
        for (const int fd : sockets) {
            ::close(fd);
        }
        return sent == sources ? 0 : 1;
    }

    const int fd = openSocket(from);
    if (::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                 sizeof peer) < 0) {
        std::fprintf(stderr, "send: %s\n", std::strerror(errno));
        return 1;
    }
    char buffer[65536];
    for (const long long end = nowMs() + listenMs; nowMs() < end;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(end - nowMs())) <= 0) {
            continue;
        }
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (n >= 0) {
            std::printf("got %.*s %s\n", static_cast<int>(n), buffer, ::inet_ntoa(sender.sin_addr));
            std::fflush(stdout);
        }
    }
    return 0;
}
