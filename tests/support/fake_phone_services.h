#pragma once

#include "platform/background_service.h"
#include "platform/multicast_lock_service.h"
#include "platform/photo_picker_service.h"
#include "platform/share_service.h"
#include "platform/store_review_service.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace vexo::testing {

class FakeStoreReview final : public StoreReviewService {
  public:
    QStringList opened;
    void openStoreListing(const QString& storeId) override { opened << storeId; }
};

class FakeShare final : public ShareService {
  public:
    QStringList shared;
    void share(const QString& text) override { shared << text; }
};

// Answers every pick with path (the empty text: the user cancelled).
class FakePhotoPicker final : public PhotoPickerService {
  public:
    QString path;
    int opened = 0;
    // The answer comes inside the call, before pickImage returns, and so does the count.
    void pickImage(Picked picked) override {
        ++opened;
        picked(path);
    }
};

// Held or not, from whichever thread the service runs on.
class FakeMulticastLock final : public MulticastLockService {
  public:
    // Atomic because the service may acquire and release on its own thread while the test reads
    // from another.
    std::atomic<bool> held{false};
    // Stays true after release, so a test still sees that the lock was taken by a service that has
    // since stopped.
    std::atomic<bool> everHeld{false};
    void acquire() override {
        held = true;
        everHeld = true;
    }
    void release() override { held = false; }
    bool isHeld() const override { return held; }
};

// A runner that runs nothing: it keeps what the interface gives it and sends.
class FakeServiceRunner final : public BackgroundServiceRunner {
  public:
    std::optional<ServiceConfiguration> configuration;
    bool accept = true;
    bool started = false;
    QList<QPair<QString, ServicePayload>> sent;
    QStringList listenedTo;

    void configure(const ServiceConfiguration& c, std::function<void(bool)> accepted) override {
        configuration = c;
        if (accepted) {
            accepted(accept);
        }
    }
    // Succeeds even when unconfigured or already started.
    bool startService() override {
        started = true;
        return true;
    }
    bool isRunning() const override { return started; }
    void invoke(const QString& name, const ServicePayload& payload) override {
        sent.append({name, payload});
    }
    // The listener is dropped, so no event ever comes back to the interface; only the name is
    // kept.
    void on(const QString& name, ServiceListener) override { listenedTo << name; }

    // Names in the order they were sent, duplicates kept.
    QStringList sentNames() const {
        QStringList names;
        for (const auto& event : sent) {
            names << event.first;
        }
        return names;
    }
};

}  // namespace vexo::testing
