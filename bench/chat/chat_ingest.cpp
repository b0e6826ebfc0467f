// Chat server ingest benchmark, loopback only and bounded in count and time.
//
// A number of connections each write their frames (text frames of random size) as fast as they
// can, never waiting for replies, from a thread of their own; the chat server runs on the main
// thread with an owner that parses every frame as the home screen would. Printed: frames
// delivered to the owner and frames per second. For reference the same bytes are then sent to a
// plain reader that only discards them, which gives the loopback ceiling on this machine.
#include "chat/chat_frames.h"
#include "chat/tcpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int connections = 20;
    int frames = 5000;
    int minBytes = 100;
    int maxBytes = 2000;
    int timeoutSeconds = 60;
    bool reference = true;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--connections")) {
            o.connections = value();
        } else if (!std::strcmp(argv[i], "--frames")) {
            o.frames = value();
        } else if (!std::strcmp(argv[i], "--min")) {
            o.minBytes = value();
        } else if (!std::strcmp(argv[i], "--max")) {
            o.maxBytes = value();
        } else if (!std::strcmp(argv[i], "--timeout")) {
            o.timeoutSeconds = value();
        } else if (!std::strcmp(argv[i], "--no-reference")) {
            o.reference = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--connections N] [--frames N] [--min BYTES] [--max BYTES] "
                         "[--timeout SECONDS] [--no-reference]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    const int overhead = static_cast<int>(vexo::encodeTextFrame(QString()).size());
    if (o.connections < 1 || o.frames < 1 || o.minBytes < overhead || o.maxBytes < o.minBytes ||
        o.timeoutSeconds < 1) {
        std::fprintf(stderr, "bad options (a frame is at least %d bytes)\n", overhead);
        std::exit(2);
    }
    return o;
}

// Every connection's frames, made before the clock starts. Braces and quotes in the text keep
// the splitter honest; each frame is exactly the size drawn for it.
std::vector<std::vector<QByteArray>> makeFrames(const Options& o, qint64& totalBytes) {
    std::mt19937 random(2023);
    std::uniform_int_distribution<int> size(o.minBytes, o.maxBytes);
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ{}0123456789";
    std::uniform_int_distribution<int> letter(0, sizeof alphabet - 2);
    const qsizetype overhead = vexo::encodeTextFrame(QString()).size();
    std::vector<std::vector<QByteArray>> all(static_cast<size_t>(o.connections));
    totalBytes = 0;
    for (auto& frames : all) {
        frames.reserve(static_cast<size_t>(o.frames));
        for (int i = 0; i < o.frames; ++i) {
            QString text(size(random) - overhead, Qt::Uninitialized);
            for (QChar& c : text) {
                c = QLatin1Char(alphabet[letter(random)]);
            }
            frames.push_back(vexo::encodeTextFrame(text));
            totalBytes += frames.back().size();
        }
    }
    return all;
}

// The senders: one thread, one socket per connection. Replies are read and thrown away, as a
// peer's client does, so the server is never held back by an unread reply queue.
class Senders final : public QObject {
  public:
    Senders(quint16 port, const std::vector<std::vector<QByteArray>>& frames)
        : port(port), frames(frames) {}

    void start() {
        for (size_t i = 0; i < frames.size(); ++i) {
            auto* socket = new QTcpSocket(this);
            sockets.push_back(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket] { replyBytes += socket->readAll().size(); });
            QObject::connect(socket, &QTcpSocket::connected, this, [this] {
                if (++connected == sockets.size()) {
                    writeAll();
                }
            });
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
    }

    std::atomic<qint64> startedNs{0};
    std::atomic<qint64> replyBytes{0};

  private:
    void writeAll() {
        startedNs = Clock::now().time_since_epoch().count();
        // Round robin, one write and flush per frame, as a chat client sends them.
        for (size_t f = 0; f < frames.front().size(); ++f) {
            for (size_t c = 0; c < sockets.size(); ++c) {
                sockets[c]->write(frames[c][f]);
                sockets[c]->flush();
            }
        }
    }

    const quint16 port;
    const std::vector<std::vector<QByteArray>>& frames;
    std::vector<QTcpSocket*> sockets;
    size_t connected = 0;
};

struct Run {
    qint64 units = 0;  // frames delivered, or bytes read for the reference
    double seconds = 0;
    bool complete = false;
};

// Runs the senders on their own thread until done() says so or time runs out.
template <typename Done>
Run drive(quint16 port, const std::vector<std::vector<QByteArray>>& frames, int timeoutSeconds,
          QEventLoop& loop, Clock::time_point& last, Done done,
          const std::function<qint64()>& units) {
    QThread thread;
    auto senders = std::make_unique<Senders>(port, frames);
    senders->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(senders.get(), [s = senders.get()] { s->start(); });

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(std::chrono::seconds(timeoutSeconds));
    if (!done()) {
        loop.exec();
    }

    Run run;
    run.units = units();
    run.complete = done();
    const Clock::time_point started{Clock::duration(senders->startedNs.load())};
    run.seconds = std::chrono::duration<double>(last - started).count();

    // Sockets belong to the sender thread: delete them there, then stop it.
    QMetaObject::invokeMethod(
        senders.get(), [s = senders.release()] { delete s; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    qint64 totalBytes = 0;
    const auto frames = makeFrames(o, totalBytes);
    const qint64 totalFrames = qint64{o.connections} * o.frames;
    std::printf("chat ingest: %d connections x %d frames of %d..%d bytes = %lld frames, %.1f MB\n",
                o.connections, o.frames, o.minBytes, o.maxBytes,
                static_cast<long long>(totalFrames), totalBytes / 1e6);

    // The chat server with a parsing owner.
    QEventLoop loop;
    qint64 delivered = 0;
    qint64 unreadable = 0;
    Clock::time_point last = Clock::now();
    vexo::TCPServer server(0, QHostAddress(QHostAddress::LocalHost));
    server.start([&](int kind, const QString&, const QString& data) {
        if (kind != vexo::TCPServer::kData) {
            return;
        }
        QString error;
        if (!vexo::parseChatFrame(data, error)) {
            ++unreadable;
        }
        last = Clock::now();
        if (++delivered == totalFrames) {
            loop.quit();
        }
    });
    if (!server.isListening()) {
        std::fprintf(stderr, "chat server did not start\n");
        return 1;
    }
    const Run chat = drive(
        server.serverPort(), frames, o.timeoutSeconds, loop, last,
        [&] { return delivered == totalFrames; }, [&] { return delivered; });
    server.close();

    std::printf(
        "chat server: %lld of %lld frames delivered (%lld unreadable) in %.3f s: "
        "%.0f frames/s, %.1f MB/s%s\n",
        static_cast<long long>(chat.units), static_cast<long long>(totalFrames),
        static_cast<long long>(unreadable), chat.seconds, chat.units / chat.seconds,
        totalBytes * (double(chat.units) / double(totalFrames)) / 1e6 / chat.seconds,
        chat.complete ? "" : " (timed out)");

    if (o.reference) {
        // The same bytes into a reader that only counts them.
        QTcpServer sink;
        qint64 sunk = 0;
        sink.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&] {
            while (QTcpSocket* s = sink.nextPendingConnection()) {
                s->setParent(&sink);
                QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
                    sunk += s->readAll().size();
                    last = Clock::now();
                    if (sunk == totalBytes) {
                        loop.quit();
                    }
                });
            }
        });
        const Run raw = drive(
            sink.serverPort(), frames, o.timeoutSeconds, loop, last,
            [&] { return sunk == totalBytes; }, [&] { return sunk; });
        const double rawFramesPerSecond =
            totalFrames * (double(raw.units) / totalBytes) / raw.seconds;
        std::printf(
            "reference, read and discard: %.1f MB in %.3f s: %.1f MB/s, "
            "%.0f frames/s equivalent%s\n",
            raw.units / 1e6, raw.seconds, raw.units / 1e6 / raw.seconds, rawFramesPerSecond,
            raw.complete ? "" : " (timed out)");
        std::printf("chat server / reference: %.2f\n",
                    (chat.units / chat.seconds) / rawFramesPerSecond);
    }
    return chat.complete ? 0 : 1;
}
