#pragma once

#include <QString>

#include <string_view>

struct MHD_Connection;
struct MHD_Daemon;

namespace vexo {

class DownloadList;

inline constexpr quint16 kDownloadPort = 2024;

// The HTTP/1.1 server through which peers fetch offered files by base name. It runs on
// libmicrohttpd's own threads, never on the event loop: each request looks its name up in the
// latest snapshot of the offered-file list and streams the file from disk with sendfile, so
// memory stays flat whatever the file size and however many downloads run at once.
class DownloadServer final {
  public:
    // Bounds that keep idle or greedy clients from holding the server: a connection that shows
    // no activity for idleTimeoutSeconds is closed; a peer past its share of connections is
    // turned away, and past the total new connections wait until a place frees.
    struct Limits {
        unsigned idleTimeoutSeconds = 60;
        unsigned connections = 64;
        unsigned connectionsPerPeer = 16;
        unsigned threads = 4;
    };

    // offered must outlive the server.
    explicit DownloadServer(const DownloadList& offered, Limits limits);
    explicit DownloadServer(const DownloadList& offered);
    // Ends running downloads. The program's own server is never destroyed; tests' servers are.
    ~DownloadServer();
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    // Listens on address (IPv4 text) and port; port 0 takes any free port. IPv4 only, no
    // sharing of the port with another listener. False when the port cannot be bound.
    bool start(quint16 port = kDownloadPort, const QString& address = QStringLiteral("0.0.0.0"));
    bool isListening() const { return daemon_ != nullptr; }
    // The port actually bound, 0 while not listening.
    quint16 port() const;

  private:
    friend struct DownloadServerCallbacks;

    // Answers one request from the raw target it was sent with; true when an answer is queued.
    bool reponsefile(MHD_Connection* connection, std::string_view target) const;

    const DownloadList& offered_;
    Limits limits_;
    MHD_Daemon* daemon_ = nullptr;
};

// Starts the calling context's download server over its `listDownloads`, once; it then runs
// until the process ends. A port that cannot be bound is logged and the program goes on without
// the server. Returns whether the server listens.
bool startHttpServer(quint16 port = kDownloadPort,
                     const QString& address = QStringLiteral("0.0.0.0"));

}  // namespace vexo
