#pragma once

#include "platform/platform.h"

#include <QtGlobal>

#include <vector>

namespace vexo {

// One raw socket option with a 32-bit integer value.
struct SocketOption {
    int level;
    int name;
    int value;

    friend bool operator==(const SocketOption&, const SocketOption&) = default;
};

// The keep-alive settings for a chat connection on platform, in the order they are applied:
// keep-alive on, 60 s idle before the first probe, 10 s between probes, 6 probes. The numbers are
// each system's own, so a vanished peer is noticed after 120 s without traffic everywhere.
std::vector<SocketOption> keepaliveOptions(Platform platform);

// Sets each option on the socket descriptor in order. Stops at the first one the system refuses
// and returns false with the reason in error.
bool applySocketOptions(qintptr descriptor, const std::vector<SocketOption>& options,
                        QString& error);

}  // namespace vexo
