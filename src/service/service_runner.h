#pragma once

#include "platform/background_service.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

namespace vexo {

// Our own runner of the background service: the service runs on a thread of its own with its
// own event loop, and builds its own context there; the only things that cross between the
// interface and the service are named events, each a queued call carrying a copy of its payload.
// Events sent while no service runs are dropped. The runner lives on the interface's thread.
class ThreadServiceRunner final : public QObject, public BackgroundServiceRunner {
    Q_OBJECT

  public:
    // Registers the native services of the service's own context; runs on the service's thread
    // the first time the service asks for them.
    using Registrant = std::function<void(ServiceRegistry&)>;

    explicit ThreadServiceRunner(Registrant registrant, QObject* parent = nullptr);
    // Ends a running service and waits for its thread.
    ~ThreadServiceRunner() override;

    void configure(const ServiceConfiguration& configuration,
                   std::function<void(bool accepted)> accepted) override;
    bool startService() override;
    bool isRunning() const override { return thread_ != nullptr; }
    void invoke(const QString& name, const ServicePayload& payload = {}) override;
    void on(const QString& name, ServiceListener listener) override;

    // Ends a running service at once, as its own stop would, and waits until its thread is done.
    // For the end of the program, when no event loop will carry the end of the service.
    void stopAndWait();

    const std::optional<ServiceConfiguration>& configuration() const { return configuration_; }
    // Foreground mode shows the service's notification; background mode hides it.
    bool isForeground() const { return foreground_.load(); }

  private:
    class Instance;

    void deliver(const QString& name, const ServicePayload& payload);
    // The service's thread has finished: its objects are gone, the service is stopped.
    void ended();

    Registrant registrant_;
    std::optional<ServiceConfiguration> configuration_;
    QThread* thread_ = nullptr;
    Instance* instance_ = nullptr;
    quint64 generation_ = 0;  // of the current thread
    QMap<QString, QList<ServiceListener>> listeners_;
    std::atomic<bool> foreground_{false};
};

}  // namespace vexo
