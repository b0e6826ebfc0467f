#include "chat/tcpserver.h"

#include "app/console.h"
#include "chat/chat_frames.h"
#include "chat/frame_splitter.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <exception>

namespace vexo {

namespace {

// Dotted-decimal text, also for a peer that reached us through an IPv4-mapped IPv6 address.
QString ipv4Text(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

}  // namespace

// One accepted connection: its stream splitter and the replies it owes. Owned by the server
// object, not by the listening socket, so closing the listener leaves it running.
class ChatConnection final : public QObject {
  public:
    ChatConnection(QTcpSocket* socket, TCPServer* server);

  private:
    // Qt stops reading from the system once this much is buffered, so a fast sender is held back
    // by TCP itself instead of by our memory.
    static constexpr qint64 kReadBuffer = 256 * 1024;
    static constexpr qint64 kReadChunk = 64 * 1024;
    // A peer that does not read its replies is not read from either once this much is queued.
    static constexpr qint64 kMaxUnsentReplies = 1024 * 1024;

    void pump();
    void handle(std::vector<SplitPiece> pieces);
    void reply();
    void finish();

    QTcpSocket* socket;
    TCPServer* server;
    const QString address;
    FrameSplitter splitter;
    bool pumping = false;
    bool ended = false;
    bool replyFailureLogged = false;
};

ChatConnection::ChatConnection(QTcpSocket* socket, TCPServer* server)
    : QObject(server), socket(socket), server(server), address(ipv4Text(socket->peerAddress())) {
    socket->setParent(this);
    socket->setReadBufferSize(kReadBuffer);
    console(QStringLiteral("chat connection from ") + address);

    QObject::connect(socket, &QTcpSocket::readyRead, this, &ChatConnection::pump);
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, &ChatConnection::pump);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &ChatConnection::finish);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             console(QStringLiteral("chat connection from ") + address +
                                     QStringLiteral(": ") + this->socket->errorString());
                         }
                     });
}

void ChatConnection::pump() {
    // Flushing a reply can emit bytesWritten right here; a nested pump would hand later frames
    // to the owner before the ones still in hand.
    if (pumping) {
        return;
    }
    pumping = true;
    while (socket->bytesAvailable() > 0) {
        if (!ended && socket->bytesToWrite() >= kMaxUnsentReplies) {
            break;  // bytesWritten calls again once the peer has read some replies
        }
        const QByteArray chunk = socket->read(kReadChunk);
        if (chunk.isEmpty()) {
            break;
        }
        handle(splitter.feed(chunk));
    }
    pumping = false;
}

void ChatConnection::handle(std::vector<SplitPiece> pieces) {
    bool replied = false;
    for (SplitPiece& piece : pieces) {
        switch (piece.kind) {
            case SplitPiece::Kind::skipped:
                console(QStringLiteral("chat data from %1: skipped %2 bytes outside a frame")
                            .arg(address)
                            .arg(piece.size));
                break;
            case SplitPiece::Kind::oversize:
                console(QStringLiteral("chat data from %1: dropped a frame longer than %2 bytes")
                            .arg(address)
                            .arg(FrameSplitter::kMaxFrame));
                break;
            case SplitPiece::Kind::frame: {
                const std::optional<QString> text = decodeUtf8(piece.bytes);
                if (!text) {
                    console(QStringLiteral("chat data from %1: dropped a frame that is not UTF-8")
                                .arg(address));
                    break;
                }
                if (server->deliver(address, *text)) {
                    reply();
                    replied = true;
                }
                break;
            }
        }
    }
    if (replied && socket->state() == QAbstractSocket::ConnectedState) {
        socket->flush();  // one push for all the replies this read produced
    }
}

void ChatConnection::reply() {
    if (socket->state() == QAbstractSocket::ConnectedState &&
        socket->write(encodeReplyFrame()) >= 0) {
        return;
    }
    // Once the peer is gone every further reply fails the same way; say it once.
    if (!replyFailureLogged) {
        replyFailureLogged = true;
        const QString reason = socket->state() == QAbstractSocket::ConnectedState
                                   ? socket->errorString()
                                   : QStringLiteral("connection closed");
        console(QStringLiteral("chat reply to %1 failed: ").arg(address) + reason);
    }
}

void ChatConnection::finish() {
    // Frames the peer wrote before it left are still delivered; only their replies are lost.
    ended = true;
    pump();
    if (splitter.insideFrame()) {
        console(QStringLiteral("chat connection from %1 ended inside a frame, %2 bytes dropped")
                    .arg(address)
                    .arg(splitter.pendingBytes()));
    } else {
        console(QStringLiteral("chat connection from %1 ended").arg(address));
    }
    deleteLater();
}

TCPServer::TCPServer(QObject* parent)
    : TCPServer(kPort, QHostAddress(QHostAddress::AnyIPv4), parent) {}

TCPServer::TCPServer(quint16 port, const QHostAddress& address, QObject* parent)
    : QObject(parent), port(port), listenAddress(address) {}

TCPServer::~TCPServer() = default;

quint16 TCPServer::serverPort() const {
    return session ? session->serverPort() : 0;
}

void TCPServer::start(Callback callback) {
    close();  // a second start binds anew and replaces both fields

    // QTcpServer sets SO_REUSEADDR, which on Linux only lets us rebind past TIME_WAIT; a port
    // another listener holds still fails, so the address is never shared.
    auto* listener = new QTcpServer(this);
    if (!listener->listen(listenAddress, port)) {
        console(QStringLiteral("chat server cannot listen on port %1: ").arg(port) +
                listener->errorString());
        delete listener;
        callback(kBindFailed, QString(), QString());
        return;
    }
    QObject::connect(listener, &QTcpServer::newConnection, this, [this, listener] {
        while (listener->hasPendingConnections()) {
            handleClient(listener->nextPendingConnection());
        }
    });
    session = listener;
    dataCallback = std::move(callback);
    dataCallback(kListening, QString(), QString());
}

void TCPServer::close() {
    if (!session) {
        return;
    }
    session->close();
    session->deleteLater();
    session = nullptr;
}

void TCPServer::handleClient(QTcpSocket* connection) {
    new ChatConnection(connection, this);
}

bool TCPServer::deliver(const QString& address, const QString& text) {
    // A copy: the owner may start this server anew, replacing the field, while it runs.
    const Callback owner = dataCallback;
    if (!owner) {
        return false;
    }
    try {
        owner(kData, address, text);
        return true;
    } catch (const std::exception& e) {
        console(QStringLiteral("chat data from %1 not answered: ").arg(address) +
                QString::fromUtf8(e.what()));
    } catch (...) {
        console(QStringLiteral("chat data from %1 not answered").arg(address));
    }
    return false;
}

}  // namespace vexo
