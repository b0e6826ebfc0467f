#pragma once

#include <QMap>
#include <QString>

#include <functional>

class QObject;

namespace vexo {

class ServiceRegistry;

// A service event's payload: text keys to text values, copied as it travels.
using ServicePayload = QMap<QString, QString>;
// Receives one event of the name it was registered for.
using ServiceListener = std::function<void(const ServicePayload& payload)>;

// The running background service as its own context sees it.
class ServiceInstance {
  public:
    virtual ~ServiceInstance() = default;
    // The native services of the service's own context, registered on first use. The service
    // shares no service object with the interface.
    virtual ServiceRegistry& nativeServices() = 0;
    // An object on the service's thread that lives as long as the service runs: whatever the
    // service builds is parented to it and ends with the service, on that thread.
    virtual QObject* scope() = 0;
    // Sends an event to the interface's listeners for name.
    virtual void invoke(const QString& name, const ServicePayload& payload = {}) = 0;
    // Registers a listener for the events the interface sends under name.
    virtual void on(const QString& name, ServiceListener listener) = 0;
    virtual void setAsForegroundService() = 0;
    virtual void setAsBackgroundService() = 0;
    // Ends the service once the event being handled is done; later events are dropped.
    virtual void stopSelf() = 0;
};

// How the background service is to run. Android reads its part; iOS's part is carried along.
struct AndroidServiceConfiguration {
    std::function<void(ServiceInstance&)> onStart;
    bool autoStart = false;        // when the program starts
    bool autoStartOnBoot = false;  // when the device has booted
    bool isForegroundMode = false;
    QString notificationTitle;
    QString notificationContent;
    int notificationId = 0;
};
struct IosServiceConfiguration {
    std::function<void(ServiceInstance&)> onForeground;
    std::function<bool(ServiceInstance&)> onBackground;
    bool autoStart = false;
};
struct ServiceConfiguration {
    AndroidServiceConfiguration android;
    IosServiceConfiguration ios;
};

// Runs the background service in a context of its own, beside the interface, and carries the
// named events between the two. Events travel as queued calls: each arrives later on the
// receiving context's event loop, in the order sent, at every listener registered for its name.
class BackgroundServiceRunner {
  public:
    virtual ~BackgroundServiceRunner() = default;
    // Takes the configuration; accepted runs later with whether it was taken.
    virtual void configure(const ServiceConfiguration& configuration,
                           std::function<void(bool accepted)> accepted) = 0;
    // Starts the configured service; false when it is not configured or already running.
    virtual bool startService() = 0;
    virtual bool isRunning() const = 0;
    // Sends an event to the service's listeners for name; dropped while the service is not
    // running.
    virtual void invoke(const QString& name, const ServicePayload& payload = {}) = 0;
    // Registers an interface listener for the events the service sends under name.
    virtual void on(const QString& name, ServiceListener listener) = 0;
};

}  // namespace vexo
