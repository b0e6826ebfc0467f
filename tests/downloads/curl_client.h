#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>

namespace vexo::test {

// One answer as curl saw it.
struct CurlReply {
    int exitCode = -1;  // curl's own; 0 when a complete answer arrived
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QByteArray writeOut;  // what --write-out printed, for extra figures
};

bool curlAvailable();

// Sends target exactly as given (no normalisation, no encoding) to 127.0.0.1:port.
// extraArgs go before the URL (for a method, a body or --head).
CurlReply curlRequest(quint16 port, const QByteArray& target, const QStringList& extraArgs = {});

// Runs curl with args as they are and returns its exit code and --write-out text.
CurlReply curlRun(const QStringList& args);

}  // namespace vexo::test
