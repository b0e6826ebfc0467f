#include "chat/tcpserver.h"

#include "app/console.h"
#include "chat/chat_frames.h"
#include "chat/frame_splitter.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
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
// object, not by the listening socket, so closing the listener leaves it running. Its socket
// events only queue it with the server, which shares the event loop's time among the
// connections that have data (see TCPServer::drain).
class ChatConnection final : public QObject {
  public:
    ChatConnection(QTcpSocket* socket, TCPServer* server);

    // Handles what has arrived, a few frames at most or until the server's slice ends; true
    // when more is ready to be handled.
    bool work(const QElapsedTimer& slice);

    // Closes the connection at once, whatever it still holds, and says why.
    void drop(const QString& reason);
    const QString& peer() const { return address; }

    bool queued = false;  // in the server's queue

  private:
    // Qt stops reading from the system once this much is buffered, so a fast sender is held back
    // by TCP itself instead of by our memory.
    static constexpr qint64 kReadBuffer = 256 * 1024;
    static constexpr qint64 kReadChunk = 64 * 1024;
    // A peer that does not read its replies is not read from either once this much is queued.
    static constexpr qint64 kMaxUnsentReplies = 1024 * 1024;
    static constexpr int kPiecesPerTurn = 64;

    bool readable() const;
    void handle(SplitPiece& piece);
    void reply();
    void finish();

    QTcpSocket* socket;
    TCPServer* server;
    const QString address;
    FrameSplitter splitter;
    std::deque<SplitPiece> pieces;  // split but not yet handled
    bool ended = false;
    bool finished = false;
    bool replyFailureLogged = false;
};

ChatConnection::ChatConnection(QTcpSocket* socket, TCPServer* server)
    : QObject(server), socket(socket), server(server), address(ipv4Text(socket->peerAddress())) {
    socket->setParent(this);
    socket->setReadBufferSize(kReadBuffer);
    console(QStringLiteral("chat connection from ") + address);

    const auto ready = [this] { this->server->schedule(this); };
    QObject::connect(socket, &QTcpSocket::readyRead, this, ready);
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, ready);
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, ready] {
        ended = true;
        ready();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError error) {
                         if (error != QAbstractSocket::RemoteHostClosedError) {
                             console(QStringLiteral("chat connection from ") + address +
                                     QStringLiteral(": ") + this->socket->errorString());
                         }
                     });
}

bool ChatConnection::readable() const {
    // Frames the peer wrote before it left are still delivered; only their replies are lost.
    return socket->bytesAvailable() > 0 &&
           (ended || socket->bytesToWrite() < kMaxUnsentReplies);  // else bytesWritten calls
}

bool ChatConnection::work(const QElapsedTimer& slice) {
    if (finished) {
        return false;
    }
    const qint64 unsent = socket->bytesToWrite();
    for (int handled = 0; handled < kPiecesPerTurn && !slice.hasExpired(TCPServer::kSliceMs);) {
        if (pieces.empty()) {
            if (!readable()) {
                break;
            }
            for (SplitPiece& piece : splitter.feed(socket->read(kReadChunk))) {
                pieces.push_back(std::move(piece));
            }
            continue;
        }
        SplitPiece piece = std::move(pieces.front());
        pieces.pop_front();
        handle(piece);
        ++handled;
    }
    if (socket->bytesToWrite() > unsent && socket->state() == QAbstractSocket::ConnectedState) {
        socket->flush();  // one push for all the replies of this turn
    }
    if (!pieces.empty() || readable()) {
        return true;
    }
    if (ended && socket->bytesAvailable() == 0) {
        finish();
    }
    return false;
}

void ChatConnection::handle(SplitPiece& piece) {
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
            }
            break;
        }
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

void ChatConnection::drop(const QString& reason) {
    if (finished) {
        return;
    }
    finished = true;
    console(QStringLiteral("chat connection from %1 closed: ").arg(address) + reason);
    socket->abort();
    deleteLater();
}

void ChatConnection::finish() {
    finished = true;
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
    // Qt stops accepting for good after any failed accept: a process out of descriptors, or a
    // peer that reset its connection before it was taken. Try again a moment later (at once
    // would spin while descriptors are short); the waiting peers stay in the backlog meanwhile.
    QObject::connect(listener, &QTcpServer::acceptError, this, [listener] {
        console(QStringLiteral("chat server could not accept a connection: ") +
                listener->errorString());
        QTimer::singleShot(kAcceptRetryMs, listener, [listener] { listener->resumeAccepting(); });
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
    auto* chat = new ChatConnection(connection, this);
    // A peer's client holds one connection at a time; more from one address are left behind by
    // a peer that vanished, or held on purpose, each with a descriptor and buffers. The oldest
    // is the likeliest to be dead.
    auto& open = byPeer_[chat->peer()];
    std::erase_if(open, [](const QPointer<ChatConnection>& c) { return c.isNull(); });
    open.emplace_back(chat);
    while (open.size() > static_cast<std::size_t>(kMaxConnectionsPerPeer)) {
        if (const QPointer<ChatConnection> oldest = open.front()) {
            oldest->drop(QStringLiteral("newer connections from that address"));
        }
        open.pop_front();
    }
    // Data that came with the connection has had its readyRead already.
    schedule(chat);
}

void TCPServer::schedule(ChatConnection* connection) {
    if (!connection->queued) {
        connection->queued = true;
        ready_.emplace_back(connection);
    }
    if (!drainPosted_) {
        drainPosted_ = true;
        QMetaObject::invokeMethod(this, &TCPServer::drain, Qt::QueuedConnection);
    }
}

void TCPServer::drain() {
    drainPosted_ = false;
    QElapsedTimer slice;
    slice.start();
    // Round robin: a connection with more to handle goes to the back of the queue.
    while (!ready_.empty() && !slice.hasExpired(kSliceMs)) {
        const QPointer<ChatConnection> connection = ready_.front();
        ready_.pop_front();
        if (!connection) {
            continue;
        }
        connection->queued = false;
        if (connection->work(slice) && connection) {
            connection->queued = true;
            ready_.push_back(connection);
        }
    }
    if (!ready_.empty() && !drainPosted_) {
        drainPosted_ = true;
        QMetaObject::invokeMethod(this, &TCPServer::drain, Qt::QueuedConnection);
    }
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
