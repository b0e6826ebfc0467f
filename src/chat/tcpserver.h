#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace vexo {

class ChatConnection;

// The chat server: accepts the connections peers open to this device, cuts each connection's
// stream into frames, hands every frame with its sender's address to one owner and answers it
// with the reply frame. It never looks inside a frame; the owner parses and stores. Frames are
// handled one at a time on the event loop, each connection's in order, in short turns shared
// among the connections with data, so peers flooding the server never hold up the window.
//
// The owner signals that it could not handle a frame by throwing; that frame then gets no reply
// and the connection carries on. The owner may close the server from its callback, but must not
// destroy it there (deleteLater is fine): the socket whose data it is handling belongs to it.
class TCPServer final : public QObject {
    Q_OBJECT

  public:
    // kind: kBindFailed or kListening (address and data empty), or kData for one frame.
    using Callback = std::function<void(int kind, const QString& address, const QString& data)>;

    static constexpr int kBindFailed = 0;
    static constexpr int kListening = 1;
    static constexpr int kData = 2;
    static constexpr quint16 kPort = 2023;
    // The longest the server keeps the event loop in one go while frames wait; the rest waits
    // for the next turn, after the window has had its events.
    static constexpr int kSliceMs = 8;
    // The most connections kept open from one peer address; a newer one closes the oldest.
    static constexpr int kMaxConnectionsPerPeer = 8;
    // How long the server waits before accepting again after an accept failed.
    static constexpr int kAcceptRetryMs = 250;

    // Listens on every IPv4 address of the device on the chat port.
    explicit TCPServer(QObject* parent = nullptr);
    // Another port or address (port 0 picks a free one); tests keep to loopback this way.
    TCPServer(quint16 port, const QHostAddress& address, QObject* parent = nullptr);
    ~TCPServer() override;

    // Binds and reports the outcome through callback before returning.
    void start(Callback callback);
    // Stops accepting; connections already accepted keep delivering until their peers end them.
    void close();
    void handleClient(QTcpSocket* connection);

    bool isListening() const { return !session.isNull(); }
    // The bound port while listening, else 0.
    quint16 serverPort() const;

  private:
    friend class ChatConnection;

    // Runs the owner on one frame; false when it failed (nothing must be answered).
    bool deliver(const QString& address, const QString& text);
    // Queues a connection that has something to handle and makes sure a drain follows.
    void schedule(ChatConnection* connection);
    // Handles queued connections in turn for one slice at most.
    void drain();

    const quint16 port;
    const QHostAddress listenAddress;
    QPointer<QTcpServer> session;
    Callback dataCallback;
    std::deque<QPointer<ChatConnection>> ready_;
    // Each peer address's open connections, oldest first (entries go null as they end).
    QHash<QString, std::deque<QPointer<ChatConnection>>> byPeer_;
    bool drainPosted_ = false;
};

}  // namespace vexo
