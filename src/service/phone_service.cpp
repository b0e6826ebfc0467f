/*
 * Runs the network side of the background service on the service's thread. PhoneService builds and
 * installs its own AppContext, starts the chat server, takes the multicast lock, starts the
 * download server and registers the service's event listeners. Chat chunks and discovery records
 * go to the interface as "message" and "device" events through runningService. A "stopService"
 * event closes the server, stops discovery, releases the lock and asks the instance to stop
 * itself. The destructor tears down the server and context and reinstalls the context that was
 * there before.
 */
#include "service/phone_service.h"

#include "app/app_context.h"
#include "app/console.h"
#include "discovery/ssdp.h"
#include "platform/multicast_lock_service.h"
#include "platform/service_registry.h"

namespace vexo {

namespace {

MulticastLockService* mLock(AppContext& context) {
    return context.services().need<MulticastLockService>("multicast lock service");
}

}  // namespace

PhoneService::PhoneService(ServiceInstance& instance, QObject* parent)
    : QObject(parent),
      instance_(instance),
      context_(std::make_unique<AppContext>(instance.nativeServices())) {
    // The context being replaced is kept so the destructor can put it back.
    previousContext_ = AppContext::install(context_.get());
}

PhoneService::~PhoneService() {
    // The agent and the download server go with the context, on this thread, before the
    // context stops being this thread's.
    server.reset();
    context_.reset();
    AppContext::install(previousContext_);
}

void PhoneService::start(const PhoneServiceOptions& options) {
    // It is set before the server starts, so the very first chunks can be relayed; both relays
    // return early while it is null.
    runningService = &instance_;

    server = std::make_unique<TCPServer>(options.chatPort, options.chatAddress);
    server->start([this](int kind, const QString& address, const QString& text) {
        serviceTCPServerResult(kind, address, text);
    });

    if (MulticastLockService* lock = mLock(*context_)) {
        // The lock is taken only when the registry provides the lock service, and skipped
        // otherwise.
        lock->acquire();
    }

    startHttpServer(options.downloadPort);

    registerListeners();
}

void PhoneService::registerListeners() {
    ServiceInstance& service = instance_;
    service.on(QStringLiteral("setAsForeground"),
               [&service](const ServicePayload&) { service.setAsForegroundService(); });
    service.on(QStringLiteral("setAsBackground"),
               [&service](const ServicePayload&) { service.setAsBackgroundService(); });
    service.on(QStringLiteral("startSearch"), [this](const ServicePayload&) {
        console(QStringLiteral("service start search"));
        // Each "startSearch" starts the context's single discovery agent with a callback that
        // relays what it hears.
        context_->deviceSSDP().start([this](const QString& data, const QString& source) {
            serviceDiscoverServer(data, source);
        });
    });
    service.on(QStringLiteral("search"),
               [this](const ServicePayload&) { context_->deviceSSDP().search(); });
    service.on(QStringLiteral("stopService"), [this](const ServicePayload&) { stopService(); });
    service.on(QStringLiteral("addDownload"), [this](const ServicePayload& payload) {
        const QString file = payload.value(QStringLiteral("file"));
        // Offering the same file again must not list it twice, or one removal would not end it.
        if (!context_->listDownloads().contains(file)) {
            context_->listDownloads().append(file);
        }
    });
    service.on(QStringLiteral("removeDownload"), [this](const ServicePayload& payload) {
        // removeOne drops one occurrence, and a file that is not listed is ignored.
        context_->listDownloads().removeOne(payload.value(QStringLiteral("file")));
    });
}

void PhoneService::serviceTCPServerResult(int kind, const QString& address, const QString& text) {
    // Only data chunks are relayed; every other kind the server reports is dropped.
    if (kind != TCPServer::kData || !runningService) {
        return;
    }
    runningService->invoke(QStringLiteral("message"),
                           {{QStringLiteral("source"), address}, {QStringLiteral("data"), text}});
}

void PhoneService::serviceDiscoverServer(const QString& data, const QString& source) {
    if (!runningService) {
        return;
    }
    runningService->invoke(QStringLiteral("device"),
                           {{QStringLiteral("source"), source}, {QStringLiteral("data"), data}});
}

void PhoneService::stopService() {
    if (server) {
        server->close();
    }
    context_->deviceSSDP().stop();
    if (MulticastLockService* lock = mLock(*context_)) {
        lock->release();
    }
    // The download server ends with the service's context.
    instance_.stopSelf();
}

void onStart(ServiceInstance& instance, const PhoneServiceOptions& options) {
    // The instance's scope becomes the parent and no pointer is kept here, so the service object
    // ends when that scope is deleted.
    auto* service = new PhoneService(instance, instance.scope());
    service->start(options);
}

bool onIosBackground(ServiceInstance& instance) {
    // The call is made for its side effect of building the native services; its result is unused.
    instance.nativeServices();
    return true;
}

}  // namespace vexo
