#include "chat/tcpclient.h"

#include "app/console.h"
#include "chat/chat_frames.h"
#include "chat/keepalive.h"
#include "platform/platform.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace vexo {

TCPClient::TCPClient(QObject* parent) : TCPClient(kPort, parent) {}

TCPClient::TCPClient(quint16 port, QObject* parent) : QObject(parent), port(port) {}

TCPClient::~TCPClient() = default;

void TCPClient::connect(const QString& name, const QString& address, Callback callback) {
    abandonPending();
    const quint64 attempt = ++attemptSerial;
    pending = Attempt{true, nullptr, nullptr, name, address, std::move(callback)};

    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol) {
        // Reported from the event loop like every other outcome, never from inside connect.
        QTimer::singleShot(0, this, [this, attempt] {
            failAttempt(attempt, QStringLiteral("not an IPv4 address"));
        });
        return;
    }

    auto* connection = new QTcpSocket(this);
    pending.socket = connection;
    // Qt's own connect timeout is fixed at 30 s; ours ends the attempt sooner.
    auto* timer = new QTimer(connection);
    pending.timer = timer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, this,
                     [this, attempt] { failAttempt(attempt, QStringLiteral("timed out")); });
    QObject::connect(connection, &QTcpSocket::connected, this,
                     [this, attempt] { onConnected(attempt); });
    QObject::connect(connection, &QTcpSocket::errorOccurred, this,
                     [this, attempt, connection](QAbstractSocket::SocketError) {
                         const QString reason = connection->errorString();
                         // Queued: Qt may report some failures from inside connectToHost.
                         QTimer::singleShot(
                             0, this, [this, attempt, reason] { failAttempt(attempt, reason); });
                     });
    timer->start(connectTimeout);
    connection->connectToHost(host, port);
}

void TCPClient::onConnected(quint64 attempt) {
    if (attempt != attemptSerial || !pending.active || !pending.socket) {
        return;
    }
    Attempt done = std::move(pending);
    pending = Attempt{};
    QTcpSocket* connection = done.socket;
    QObject::disconnect(connection, nullptr, this, nullptr);
    delete done.timer;

    // At most one connection: the one it replaces is closed, whatever state it was left in.
    if (socket_) {
        QObject::disconnect(socket_, nullptr, this, nullptr);
        retire(socket_);
    }

    connectState_ = kConnected;
    socket_ = connection;
    _enableKeepalive(connection);
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(connection, &QTcpSocket::readyRead, this,
                     [this, connection] { dataHandler(connection->readAll()); });
    QObject::connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
        if (connection == socket_) {
            onDoneAll();
        }
    });
    QObject::connect(
        connection, &QTcpSocket::errorOccurred, this,
        [this, connection](QAbstractSocket::SocketError error) {
            // The peer closing is the connection's end, not an error.
            if (connection == socket_ && error != QAbstractSocket::RemoteHostClosedError) {
                handleError(connection->errorString());
            }
        });
    if (done.callback) {
        done.callback(done.name, done.address, true);
    }
}

void TCPClient::failAttempt(quint64 attempt, const QString& reason) {
    if (attempt != attemptSerial || !pending.active) {
        return;  // abandoned, or already decided
    }
    Attempt failed = std::move(pending);
    pending = Attempt{};
    if (failed.socket) {
        QObject::disconnect(failed.socket, nullptr, this, nullptr);
        failed.socket->abort();
        failed.socket->deleteLater();
    }
    // The caller named another peer: a connection still open to the earlier one must not carry
    // what is meant for the new one. The object is kept, like after any other end.
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
        socket_->disconnectFromHost();
    }
    connectState_ = kClosed;
    console(QStringLiteral("connect to ") + failed.address + QStringLiteral(" failed: ") + reason);
    if (failed.callback) {
        failed.callback(failed.name, failed.address, false);
    }
}

void TCPClient::abandonPending() {
    if (pending.active) {
        console(QStringLiteral("connect to ") + pending.address + QStringLiteral(" abandoned"));
    }
    if (pending.socket) {
        QObject::disconnect(pending.socket, nullptr, this, nullptr);
        pending.socket->abort();
        pending.socket->deleteLater();
    }
    pending = Attempt{};
}

void TCPClient::sendData(const QString& text) {
    sendData(text.toUtf8());
}

void TCPClient::sendData(const QByteArray& utf8) {
    if (!socket_) {
        return;
    }
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        console(QStringLiteral("send failed: connection closed"));
        return;
    }
    if (socket_->write(utf8) < 0) {
        console(QStringLiteral("send failed: ") + socket_->errorString());
        return;
    }
    socket_->flush();
}

void TCPClient::disconnect() {
    if (connectState_ != kConnected) {
        return;
    }
    connectState_ = kClosed;
    // Frames still queued go out before the close.
    socket_->disconnectFromHost();
}

void TCPClient::dataHandler(const QByteArray& data) {
    const std::optional<QString> text = decodeUtf8(data);
    if (!text) {
        console(QStringLiteral("bbbb: reply of %1 bytes is not UTF-8").arg(data.size()));
        return;
    }
    console(QStringLiteral("bbbb:") + *text);
}

void TCPClient::handleError(const QString& error) {
    console(QStringLiteral("aaaa:") + error);
}

void TCPClient::onDoneAll() {
    connectState_ = kClosed;
    console(QStringLiteral("ccccc"));
}

void TCPClient::_enableKeepalive(QTcpSocket* connection) {
    // The socket belongs to the system we run on, whatever platform the program plays.
    QString error;
    if (!applySocketOptions(connection->socketDescriptor(), keepaliveOptions(buildPlatform()),
                            error)) {
        console(QStringLiteral("keep-alive not set: ") + error);
    }
}

void TCPClient::retire(QTcpSocket* connection) {
    if (connection->state() == QAbstractSocket::UnconnectedState) {
        connection->deleteLater();
        return;
    }
    QObject::connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    connection->disconnectFromHost();
}

}  // namespace vexo
