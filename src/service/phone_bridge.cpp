/*
 * Links the interface to the background service. A PhoneBridge turns the service's "message"
 * events into rows in its own database, passed on to whichever screens are attached. It turns
 * "device" events into device-registry updates. initializePhoneService creates the bridge, then
 * configures and starts the service through the runner found in the context's service registry. It
 * then registers listeners that reach the bridge only through a QPointer. sendServiceEvent posts
 * events the other way whenever a runner is registered.
 */
#include "service/phone_bridge.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/discovery_record.h"
#include "app/home_controller.h"
#include "platform/service_registry.h"

#include <QPointer>

#include <exception>

namespace vexo {

namespace {

BackgroundServiceRunner* runnerOf(AppContext& context) {
    // The lookup may yield null, and every caller here checks before using it.
    return context.services().need<BackgroundServiceRunner>("background service runner");
}

}  // namespace

PhoneBridge::PhoneBridge(AppContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    db_.initDB();
}

void PhoneBridge::messageListener(const ServicePayload& payload) {
    const QString data = payload.value(QStringLiteral("data"));
    // An empty chunk is ignored without any log line.
    if (data.isEmpty()) {
        return;
    }
    Message message;
    // When receivedMessage throws on an unreadable chunk, the error is logged and nothing is
    // stored or shown.
    try {
        message = receivedMessage(payload.value(QStringLiteral("source")), data);
    } catch (const std::exception& error) {
        console(QStringLiteral("service message dropped: ") + QString::fromUtf8(error.what()));
        return;
    }
    // The relayed record carries the short form; the stored row gets the insert's own time.
    message.datetime = toShortTimeText(clock_());
    db_.insertMessage(message);
    // Each screen is told only when its handle resolves to a screen that is currently attached.
    if (DeviceScreen* devices = context_.devicekey().resolve()) {
        devices->newMessage(message);
    }
    if (ConversationScreen* conversation = context_.commukey().resolve()) {
        conversation->upDateMessage(message);
    }
}

void PhoneBridge::deviceListener(const ServicePayload& payload) {
    // Both the registry and the device screen handle come from the interface's context, so updates
    // land where the screens read them.
    updateDiscoveryRecord(context_.listDevices(), context_.devicekey(),
                          payload.value(QStringLiteral("data")),
                          payload.value(QStringLiteral("source")));
}

ServiceConfiguration phoneServiceConfiguration(const PhoneServiceOptions& options) {
    ServiceConfiguration configuration;
    // options is captured by value, so the start routine keeps its ports after the caller's copy
    // is gone.
    configuration.android.onStart = [options](ServiceInstance& instance) {
        onStart(instance, options);
    };
    configuration.android.autoStart = false;  // the interface starts it
    configuration.android.autoStartOnBoot = true;
    configuration.android.isForegroundMode = false;
    configuration.android.notificationTitle = QStringLiteral("Background Service");
    configuration.android.notificationContent = QStringLiteral("Preparing");
    configuration.android.notificationId = 112233;
    configuration.ios.onForeground = [options](ServiceInstance& instance) {
        onStart(instance, options);
    };
    configuration.ios.onBackground = [](ServiceInstance& instance) {
        return onIosBackground(instance);
    };
    configuration.ios.autoStart = false;
    return configuration;
}

void initializeService(BackgroundServiceRunner& runner, const PhoneServiceOptions& options) {
    // runner is captured by reference, so it must still exist when the acceptance callback runs.
    runner.configure(phoneServiceConfiguration(options), [&runner](bool accepted) {
        if (!accepted) {
            console(QStringLiteral("background service configuration refused"));
            return;
        }
        // The service is started only after acceptance; a refused configuration is only logged.
        runner.startService();
    });
}

std::unique_ptr<PhoneBridge> initializePhoneService(AppContext& context,
                                                    const PhoneServiceOptions& options) {
    auto bridge = std::make_unique<PhoneBridge>(context);
    BackgroundServiceRunner* runner = runnerOf(context);
    // With no runner registered, the bridge comes back without listeners and so never receives
    // service events.
    if (!runner) {
        return bridge;
    }
    initializeService(*runner, options);
    // The runner keeps its listeners; they outlive a bridge that is gone by doing nothing.
    QPointer<PhoneBridge> guard(bridge.get());
    runner->on(QStringLiteral("message"), [guard](const ServicePayload& payload) {
        if (guard) {
            guard->messageListener(payload);
        }
    });
    runner->on(QStringLiteral("device"), [guard](const ServicePayload& payload) {
        if (guard) {
            guard->deviceListener(payload);
        }
    });
    return bridge;
}

void sendServiceEvent(AppContext& context, const QString& name, const ServicePayload& payload) {
    if (BackgroundServiceRunner* runner = runnerOf(context)) {
        runner->invoke(name, payload);
    }
}

}  // namespace vexo
