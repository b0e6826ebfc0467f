#pragma once

#include "support/console_capture.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

#include <sys/ioctl.h>

#include <functional>
#include <memory>

namespace vexo::test {

using ConsoleCapture = vexo::testing::ConsoleCapture;

// Bounded wait that keeps the event loop turning; the bound only stops a hung test.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// A plain socket playing a peer: writes raw bytes and keeps everything it receives.
class RawPeer final {
  public:
    RawPeer() {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
    }

    // from: the local address to connect from (any 127.x.y.z works on loopback).
    bool connectTo(quint16 port, const QHostAddress& from = QHostAddress::LocalHost) {
        if (from != QHostAddress(QHostAddress::LocalHost) && !socket.bind(from)) {
            return false;
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        return waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    void write(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }

    // True once at least n bytes came in and nothing more is waiting, in Qt or in the system.
    // Call it when the other side has certainly written everything it is going to.
    bool drained(qsizetype n) const {
        int inKernel = 0;
        ::ioctl(static_cast<int>(socket.socketDescriptor()), FIONREAD, &inKernel);
        return received.size() >= n && socket.bytesAvailable() == 0 && inKernel == 0;
    }

    QTcpSocket socket;
    QByteArray received;
};

}  // namespace vexo::test
