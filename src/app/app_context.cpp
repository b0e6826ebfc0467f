/*
 * Keeps one current AppContext per thread. It is created on first use over the process-wide
 * service registry, or swapped in by install. A context builds its ssdp lazily from registry
 * services. global() forwards to the current thread's context.
 */
#include "app/app_context.h"

#include "discovery/ssdp.h"
#include "downloads/download_server.h"
#include "platform/device_info_service.h"
#include "platform/preferences_service.h"
#include "platform/service_registry.h"

namespace vexo {
namespace {

// thread_local: a thread that never calls install gets its own lazily made context.
thread_local AppContext* t_context = nullptr;

}  // namespace

AppContext::AppContext(ServiceRegistry& services) : services_(services) {}

AppContext::~AppContext() = default;

AppContext& AppContext::current() {
    if (!t_context) {
        // Lives as long as the process, like every global of the context.
        t_context = new AppContext(processServices());
    }
    return *t_context;
}

// Returns the previous context so the caller can restore it; neither context is deleted. After
// nullptr, the next current() builds a new one.
AppContext* AppContext::install(AppContext* context) {
    AppContext* previous = t_context;
    t_context = context;
    return previous;
}

void AppContext::setHttpServer(std::unique_ptr<DownloadServer> server) {
    httpServer_ = std::move(server);
}

ssdp& AppContext::deviceSSDP() {
    // Built on the first call from the registry's device info and preferences services, then
    // reused.
    if (!deviceSSDP_) {
        deviceSSDP_ = std::make_unique<ssdp>(services_.get<DeviceInfoService>(),
                                             services_.get<PreferencesService>());
    }
    return *deviceSSDP_;
}

ServiceRegistry& processServices() {
    // Heap-allocated and never freed, so it stays valid during static destruction.
    static ServiceRegistry* registry = new ServiceRegistry;
    return *registry;
}

Global& global() {
    return AppContext::current().global();
}

}  // namespace vexo
