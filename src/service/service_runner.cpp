#include "service/service_runner.h"

#include "app/console.h"
#include "platform/service_registry.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace vexo {

// The service's side: lives on the service's thread from its start to its end.
class ThreadServiceRunner::Instance final : public QObject, public ServiceInstance {
  public:
    Instance(ThreadServiceRunner& runner, Registrant registrant)
        : runner_(&runner), registrant_(std::move(registrant)), scope_(new QObject(this)) {}

    ServiceRegistry& nativeServices() override {
        if (!services_) {
            services_ = std::make_unique<ServiceRegistry>();
            if (registrant_) {
                registrant_(*services_);
            }
        }
        return *services_;
    }

    QObject* scope() override { return scope_; }

    void invoke(const QString& name, const ServicePayload& payload) override {
        // The runner outlives the thread (its destructor waits for it), so it is there to post to.
        ThreadServiceRunner* runner = runner_;
        QMetaObject::invokeMethod(
            runner, [runner, name, payload] { runner->deliver(name, payload); },
            Qt::QueuedConnection);
    }

    void on(const QString& name, ServiceListener listener) override {
        listeners_[name].append(std::move(listener));
    }

    void setAsForegroundService() override { runner_->foreground_.store(true); }
    void setAsBackgroundService() override { runner_->foreground_.store(false); }

    void stopSelf() override {
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // Not now: the caller is usually one of the service's own objects, inside its handler.
        QMetaObject::invokeMethod(
            this, [this] { end(); }, Qt::QueuedConnection);
    }

    void start(const std::function<void(ServiceInstance&)>& onStart) {
        if (onStart) {
            onStart(*this);
        }
    }

    void deliver(const QString& name, const ServicePayload& payload) {
        if (stopping_) {
            return;
        }
        // A copy: a listener may register further listeners while it runs.
        const QList<ServiceListener> listeners = listeners_.value(name);
        for (const ServiceListener& listener : listeners) {
            listener(payload);
            if (stopping_) {
                return;
            }
        }
    }

    // Takes the service's objects down on its own thread, then ends the thread's loop.
    void end() {
        stopping_ = true;
        listeners_.clear();
        delete scope_;
        scope_ = nullptr;
        services_.reset();  // after the objects that use the services
        QThread::currentThread()->quit();
    }

  private:
    ThreadServiceRunner* runner_;
    Registrant registrant_;
    QObject* scope_;
    std::unique_ptr<ServiceRegistry> services_;
    QMap<QString, QList<ServiceListener>> listeners_;
    bool stopping_ = false;
};

ThreadServiceRunner::ThreadServiceRunner(Registrant registrant, QObject* parent)
    : QObject(parent), registrant_(std::move(registrant)) {}

ThreadServiceRunner::~ThreadServiceRunner() {
    stopAndWait();
}

void ThreadServiceRunner::configure(const ServiceConfiguration& configuration,
                                    std::function<void(bool accepted)> accepted) {
    const bool ok = static_cast<bool>(configuration.android.onStart);
    if (ok) {
        configuration_ = configuration;
        foreground_.store(configuration.android.isForegroundMode);
    } else {
        console(QStringLiteral("background service: a configuration without a start routine"));
    }
    if (ok && configuration.android.autoStart) {
        startService();
    }
    if (accepted) {
        QTimer::singleShot(0, this, [accepted, ok] { accepted(ok); });
    }
}

bool ThreadServiceRunner::startService() {
    if (!configuration_ || thread_) {
        return false;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("background service"));
    instance_ = new Instance(*this, registrant_);
    instance_->moveToThread(thread_);
    // A finish reported after stopAndWait has already taken this thread down is not news.
    const quint64 generation = ++generation_;
    connect(thread_, &QThread::finished, this, [this, generation] {
        if (generation == generation_) {
            ended();
        }
    });
    // Queued before anything else can be: the start routine runs first on the new loop, so its
    // listeners are in place for every event sent from now on.
    Instance* instance = instance_;
    QMetaObject::invokeMethod(
        instance,
        [instance, onStart = configuration_->android.onStart] { instance->start(onStart); },
        Qt::QueuedConnection);
    thread_->start();
    return true;
}

void ThreadServiceRunner::invoke(const QString& name, const ServicePayload& payload) {
    if (!instance_) {
        console(QStringLiteral("background service not running, event dropped: ") + name);
        return;
    }
    Instance* instance = instance_;
    QMetaObject::invokeMethod(
        instance, [instance, name, payload] { instance->deliver(name, payload); },
        Qt::QueuedConnection);
}

void ThreadServiceRunner::on(const QString& name, ServiceListener listener) {
    listeners_[name].append(std::move(listener));
}

void ThreadServiceRunner::deliver(const QString& name, const ServicePayload& payload) {
    const QList<ServiceListener> listeners = listeners_.value(name);
    for (const ServiceListener& listener : listeners) {
        listener(payload);
    }
}

void ThreadServiceRunner::stopAndWait() {
    if (!thread_) {
        return;
    }
    Instance* instance = instance_;
    QMetaObject::invokeMethod(
        instance, [instance] { instance->end(); }, Qt::QueuedConnection);
    thread_->wait();
    ended();
}

void ThreadServiceRunner::ended() {
    if (!thread_) {
        return;  // already taken down by stopAndWait
    }
    thread_->wait();
    // The thread is done: nothing runs on it any more, so its objects go from here.
    delete instance_;
    instance_ = nullptr;
    delete thread_;
    thread_ = nullptr;
    foreground_.store(configuration_ && configuration_->android.isForegroundMode);
}

}  // namespace vexo
