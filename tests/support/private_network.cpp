#include "support/private_network.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo::testing {
namespace {

QString enter() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return QStringLiteral("needs root for a private network namespace (unshare: %1)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Loopback starts down in a new namespace.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("ip", "ip", "link", "set", "lo", "up", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return QStringLiteral("cannot bring loopback up in the private namespace (iproute2?)");
    }
    return {};
}

// Before main: threads started later (Qt's, the database's) inherit the namespace.
const QString g_unavailable = enter();

}  // namespace

const QString& privateNetworkUnavailable() {
    return g_unavailable;
}

}  // namespace vexo::testing
