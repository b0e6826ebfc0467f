// Serves the files named on the command line on 127.0.0.1 with the download server, the way the
// program does, until SIGINT or SIGTERM. Prints "listening <port>" once it accepts connections.
#include "downloads/download_list.h"
#include "downloads/download_server.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <port, 0 for any> <file>...\n", argv[0]);
        return 2;
    }
    // Blocked before the server's threads exist, so they inherit the mask and sigwait gets both.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vexo::DownloadList offered;
    for (int i = 2; i < argc; ++i) {
        offered.append(QString::fromLocal8Bit(argv[i]));
    }
    vexo::DownloadServer server(offered);
    const auto port = static_cast<quint16>(std::strtoul(argv[1], nullptr, 10));
    if (!server.start(port, QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("listening %u\n", server.port());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
