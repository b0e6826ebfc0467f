#pragma once

#include "app/device_info.h"
#include "app/global.h"
#include "app/screen_handle.h"
#include "app/screens_api.h"
#include "downloads/download_list.h"

#include <memory>

namespace vexo {

class DownloadServer;
class ServiceRegistry;
class ssdp;

// The process-wide state of one execution context: the registry of peers, the discovery agent,
// the offered files, the screen handles and the device facts. The interface has one context; a
// phone background service has its own on its own thread, and the two share nothing of it.
class AppContext final {
  public:
    explicit AppContext(ServiceRegistry& services);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The context of the calling thread. A thread that has none installed gets one on first use,
    // bound to the process's service registry, which lives until the process ends.
    static AppContext& current();
    // Makes context the calling thread's context (nullptr removes it); returns the previous one.
    static AppContext* install(AppContext* context);

    ServiceRegistry& services() { return services_; }
    DeviceList& listDevices() { return listDevices_; }
    ssdp& deviceSSDP();  // created on first use
    DownloadList& listDownloads() { return listDownloads_; }
    // The download server of this context once startHttpServer has it listening.
    DownloadServer* httpServer() const { return httpServer_.get(); }
    void setHttpServer(std::unique_ptr<DownloadServer> server);
    ScreenHandle<DeviceScreen>& devicekey() { return devicekey_; }
    ScreenHandle<ConversationScreen>& commukey() { return commukey_; }
    Global& global() { return global_; }

  private:
    ServiceRegistry& services_;
    DeviceList listDevices_;
    std::unique_ptr<ssdp> deviceSSDP_;
    DownloadList listDownloads_;
    std::unique_ptr<DownloadServer> httpServer_;  // after the list it reads: stops first
    ScreenHandle<DeviceScreen> devicekey_;
    ScreenHandle<ConversationScreen> commukey_;
    Global global_;
};

// The registry the host fills with the native services, once, before the first screen.
ServiceRegistry& processServices();

// Shorthand for AppContext::current().
inline AppContext& context() {
    return AppContext::current();
}

}  // namespace vexo
