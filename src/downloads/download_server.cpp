#include "downloads/download_server.h"

#include "app/app_context.h"
#include "app/console.h"
#include "downloads/download_list.h"
#include "downloads/request_name.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace vexo {
namespace {

// What one request carries from the moment its request line is read to its answer.
struct Request {
    std::string target;  // as sent: libmicrohttpd edits its own copy in place later
    bool headersSeen = false;
};

MHD_Result answerEmpty(MHD_Connection* connection, unsigned status) {
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response) {
        return MHD_NO;
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

// Closes the descriptor unless the response has taken it over.
class FileDescriptor final {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace

struct DownloadServerCallbacks final {
    // Sees the request target before any parsing or decoding, query included.
    static void* keepTarget(void*, const char* uri, MHD_Connection*) {
        try {
            auto request = std::make_unique<Request>();
            request->target = uri;
            return request.release();  // owned by the connection until requestEnded
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // The target is decoded by reponsefile itself, by its own rules.
    static size_t leaveEscaped(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    static void requestEnded(void*, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
        delete static_cast<Request*>(*request);
        *request = nullptr;
    }

    static MHD_Result handle(void* self, MHD_Connection* connection, const char*, const char*,
                             const char*, const char*, size_t* uploadSize, void** context) {
        auto* request = static_cast<Request*>(*context);
        if (!request) {
            return MHD_NO;  // out of memory when the request line came in
        }
        // The first call only announces the headers; answering there would make the library
        // close the connection instead of keeping it alive for the next request.
        if (!request->headersSeen) {
            request->headersSeen = true;
            return MHD_YES;
        }
        // Whatever the method, a body means nothing here: read it and let it go.
        if (*uploadSize != 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        const auto* server = static_cast<const DownloadServer*>(self);
        return server->reponsefile(connection, request->target) ? MHD_YES : MHD_NO;
    }
};

DownloadServer::DownloadServer(const DownloadList& offered, Limits limits)
    : offered_(offered), limits_(limits) {}

DownloadServer::DownloadServer(const DownloadList& offered) : DownloadServer(offered, Limits{}) {}

DownloadServer::~DownloadServer() {
    if (daemon_) {
        MHD_stop_daemon(daemon_);
    }
}

bool DownloadServer::start(quint16 port, const QString& address) {
    if (daemon_) {
        return true;
    }
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &bindAddress.sin_addr) != 1) {
        return false;
    }
    // One epoll thread per pool member; each accepts and serves its own connections.
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD, port, nullptr, nullptr, &DownloadServerCallbacks::handle,
        this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&bindAddress),
        MHD_OPTION_THREAD_POOL_SIZE, limits_.threads, MHD_OPTION_CONNECTION_TIMEOUT,
        limits_.idleTimeoutSeconds, MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.connectionsPerPeer, MHD_OPTION_URI_LOG_CALLBACK,
        &DownloadServerCallbacks::keepTarget, nullptr, MHD_OPTION_UNESCAPE_CALLBACK,
        &DownloadServerCallbacks::leaveEscaped, nullptr, MHD_OPTION_NOTIFY_COMPLETED,
        &DownloadServerCallbacks::requestEnded, nullptr, MHD_OPTION_END);
    return daemon_ != nullptr;
}

quint16 DownloadServer::port() const {
    if (!daemon_) {
        return 0;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

bool DownloadServer::reponsefile(MHD_Connection* connection, std::string_view target) const {
    const std::optional<std::string> name = requestedName(target);
    if (!name) {
        return answerEmpty(connection, MHD_HTTP_FORBIDDEN) == MHD_YES;
    }
    std::string path;
    {
        // The snapshot is held only for the look-up; the open file stays valid on its own.
        const std::shared_ptr<const OfferedFiles> offered = offered_.snapshot();
        const OfferedFile* file = findOffered(*offered, *name);
        if (!file) {
            return answerEmpty(connection, MHD_HTTP_FORBIDDEN) == MHD_YES;
        }
        path = file->path;
    }
    // Non-blocking only for the open, so that a listed FIFO cannot stall a server thread.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return answerEmpty(connection, MHD_HTTP_FORBIDDEN) == MHD_YES;
    }
    if (info.st_size == 0) {
        return answerEmpty(connection, MHD_HTTP_NOT_FOUND) == MHD_YES;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return answerEmpty(connection, MHD_HTTP_FORBIDDEN) == MHD_YES;
    }
    MHD_Response* response =
        MHD_create_response_from_fd64(static_cast<uint64_t>(info.st_size), fd.get());
    if (!response) {
        return false;
    }
    fd.release();  // the response closes it
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

bool startHttpServer(quint16 port, const QString& address) {
    AppContext& state = context();
    if (state.httpServer()) {
        return true;
    }
    auto server = std::make_unique<DownloadServer>(state.listDownloads());
    if (!server->start(port, address)) {
        console(QStringLiteral("download server cannot listen on %1:%2").arg(address).arg(port));
        return false;
    }
    state.setHttpServer(std::move(server));
    return true;
}

}  // namespace vexo
