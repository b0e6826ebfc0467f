#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <functional>

class QTimer;

namespace vexo {

// This device's one outgoing chat connection: to the chat server of the peer whose conversation
// is open. It sends frames and only logs what comes back.
class TCPClient final : public QObject {
    Q_OBJECT

  public:
    using Callback = std::function<void(const QString& name, const QString& address, bool success)>;

    static constexpr qint64 kNeverConnected = 0;
    static constexpr qint64 kConnected = 1;
    static constexpr qint64 kClosed = 2;
    static constexpr quint16 kPort = 2023;
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};

    // Connects to peers' chat port.
    explicit TCPClient(QObject* parent = nullptr);
    // Another port; tests point the client at a server of their own.
    explicit TCPClient(quint16 port, QObject* parent = nullptr);
    ~TCPClient() override;

    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout = timeout; }

    // Starts connecting to address (dotted IPv4) and returns at once; callback gets the outcome
    // later, with name handed back unchanged. An attempt still pending is abandoned: its socket
    // is closed and its callback never called. A connection still open to an earlier peer is
    // closed once the attempt ends, whichever way, so the client ends up with at most one
    // connection, to the peer named last.
    void connect(const QString& name, const QString& address, Callback callback);
    // Writes text as UTF-8 to the current connection, if there is one, and flushes.
    void sendData(const QString& text);
    void sendData(const QByteArray& utf8);
    // Closes the connection if connected; otherwise does nothing.
    void disconnect();

    qint64 connectState() const { return connectState_; }
    // The last connection that succeeded, kept after it has ended; null before the first one.
    QTcpSocket* socket() const { return socket_; }

  private:
    struct Attempt {
        bool active = false;  // started and not yet decided
        QPointer<QTcpSocket> socket;
        QPointer<QTimer> timer;
        QString name;
        QString address;
        Callback callback;
    };

    void onConnected(quint64 attempt);
    void failAttempt(quint64 attempt, const QString& reason);
    void abandonPending();
    void dataHandler(const QByteArray& data);
    void handleError(const QString& error);
    void onDoneAll();
    static void _enableKeepalive(QTcpSocket* connection);
    static void retire(QTcpSocket* connection);

    const quint16 port;
    std::chrono::milliseconds connectTimeout = kConnectTimeout;
    QPointer<QTcpSocket> socket_;
    qint64 connectState_ = kNeverConnected;
    Attempt pending;
    quint64 attemptSerial = 0;  // identifies the one attempt whose outcome still counts
};

}  // namespace vexo
