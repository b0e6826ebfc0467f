#pragma once

#include "history/chat_db.h"
#include "platform/background_service.h"
#include "service/phone_service.h"

#include <QDateTime>
#include <QObject>

#include <functional>

#include <memory>

namespace vexo {

class AppContext;

// The interface's side of the background service: it turns what the service reports into
// stored messages and registry changes, in the interface's own context.
class PhoneBridge final : public QObject {
    Q_OBJECT

  public:
    // Starts opening the bridge's own database handle.
    explicit PhoneBridge(AppContext& context, QObject* parent = nullptr);

    // "message": a chunk the service's chat server received. Stores the message and hands it to
    // the device list and the conversation when they are shown; an empty or unreadable chunk is
    // dropped (and logged).
    void messageListener(const ServicePayload& payload);
    // "device": a discovery datagram the service's agent received; the registry is updated.
    void deviceListener(const ServicePayload& payload);

    chatDB& db() { return db_; }
    // Where the relayed messages' time comes from (the local clock unless a test sets one).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  private:
    AppContext& context_;
    chatDB db_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
};

// Android's start-up of the background service, in its order: the bridge's database handle, the
// configuration and start of the service (not waited for), then the bridge's listeners for
// "message" and "device". The bridge lives as long as its owner keeps it.
std::unique_ptr<PhoneBridge> initializePhoneService(AppContext& context,
                                                    const PhoneServiceOptions& options = {});

// Configures the service on runner and, once the configuration is accepted, starts it.
void initializeService(BackgroundServiceRunner& runner, const PhoneServiceOptions& options = {});

// The configuration initializeService passes: what starts the service, when, and its
// notification.
ServiceConfiguration phoneServiceConfiguration(const PhoneServiceOptions& options = {});

// Sends one event to the background service of context; a platform without the runner drops
// it (and logs that).
void sendServiceEvent(AppContext& context, const QString& name, const ServicePayload& payload = {});

}  // namespace vexo
