#pragma once

#include "chat/tcpserver.h"
#include "downloads/download_server.h"
#include "platform/background_service.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

namespace vexo {

class AppContext;

// Where the background service listens. Tests keep to ports of their own where they can.
struct PhoneServiceOptions {
    quint16 chatPort = TCPServer::kPort;
    QHostAddress chatAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 downloadPort = kDownloadPort;
};

// The network side of the program while it runs as Android's background service: the chat
// server, the download server and, once the interface asks for it, discovery. It lives in the
// service's own context and reports to the interface only through service events; it never
// touches the chat database or the screens.
class PhoneService final : public QObject {
    Q_OBJECT

  public:
    // Builds the service's context, installs it on the calling (the service's) thread and makes
    // the service's native services its services. Ends with the service.
    PhoneService(ServiceInstance& instance, QObject* parent);
    ~PhoneService() override;

    // The service's start routine, in its order; see onStart below.
    void start(const PhoneServiceOptions& options);

    // The chat server's owner: every chunk goes to the interface as "message", unread.
    void serviceTCPServerResult(int kind, const QString& address, const QString& text);
    // The discovery agent's owner: every presence record and leave notice goes to the
    // interface as "device".
    void serviceDiscoverServer(const QString& data, const QString& source);

    AppContext& context() { return *context_; }

  private:
    void registerListeners();
    void stopService();

    ServiceInstance& instance_;
    // The handle through which events reach the interface; set first thing in the start.
    ServiceInstance* runningService = nullptr;
    std::unique_ptr<AppContext> context_;
    AppContext* previousContext_ = nullptr;
    std::unique_ptr<TCPServer> server;
};

// The start routine of the background service, run on the service's thread: native services,
// the event handle, the chat server, the multicast lock, the download server, then the
// listeners. Discovery waits for the interface's "startSearch".
void onStart(ServiceInstance& instance, const PhoneServiceOptions& options = {});
// iOS's background routine: the native services are made available and the routine reports
// success; nothing else runs in the background there.
bool onIosBackground(ServiceInstance& instance);

}  // namespace vexo
