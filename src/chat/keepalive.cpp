/*
 * Builds the keep-alive option rows for a platform as raw level/name/value triples, and applies
 * such a list to a socket descriptor with setsockopt. Each row is plain numbers, so the row for
 * one system can be built on any other. Only the Linux row is checked against this host's headers.
 */
#include "chat/keepalive.h"

#include <QString>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>

namespace vexo {

#if defined(__linux__)
// The Linux row is written as numbers like the others; make sure they are this system's.
static_assert(SOL_SOCKET == 1 && SO_KEEPALIVE == 9 && IPPROTO_TCP == 6);
static_assert(TCP_KEEPIDLE == 4 && TCP_KEEPINTVL == 5 && TCP_KEEPCNT == 6);
#endif

std::vector<SocketOption> keepaliveOptions(Platform platform) {
    constexpr int kIdleSeconds = 60;
    constexpr int kIntervalSeconds = 10;
    constexpr int kProbes = 6;
    switch (platform) {
        case Platform::macos:
        case Platform::ios:
            return {{0xFFFF, 8, 1},
                    {6, 0x10, kIdleSeconds},
                    {6, 0x101, kIntervalSeconds},
                    {6, 0x102, kProbes}};
        case Platform::android:
        case Platform::linux:
            return {{1, 9, 1}, {6, 4, kIdleSeconds}, {6, 5, kIntervalSeconds}, {6, 6, kProbes}};
        case Platform::windows:
            return {
                {0xFFFF, 8, 1}, {6, 3, kIdleSeconds}, {6, 17, kIntervalSeconds}, {6, 16, kProbes}};
    }
    // Reached only for a value outside the enumerators. The empty list then makes
    // applySocketOptions set nothing and return true.
    return {};
}

bool applySocketOptions(qintptr descriptor, const std::vector<SocketOption>& options,
                        QString& error) {
    for (const SocketOption& option : options) {
        const int value = option.value;
        if (::setsockopt(static_cast<int>(descriptor), option.level, option.name, &value,
                         sizeof value) != 0) {
            // Names the row that failed, for example "option 6/4: " followed by the system's text
            // for errno.
            error = QStringLiteral("option %1/%2: ").arg(option.level).arg(option.name) +
                    QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

}  // namespace vexo
