#pragma once

#include "platform/advertising_service.h"
#include "platform/background_service.h"
#include "platform/multicast_lock_service.h"
#include "platform/photo_picker_service.h"
#include "platform/share_service.h"
#include "platform/store_review_service.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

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
    void pickImage(Picked picked) override {
        ++opened;
        picked(path);
    }
};

// Keeps a record of every banner it made, whether or not the banner is still shown.
class FakeAdvertising final : public AdvertisingService {
  public:
    struct Record {
        QSize size;
        QString adUnitId;
        bool loaded = false;
    };
    bool initialized = false;
    std::shared_ptr<QList<Record>> banners = std::make_shared<QList<Record>>();

    void initialize() override { initialized = true; }
    std::unique_ptr<BannerAd> createBanner(QSize size, const QString& adUnitId,
                                           BannerListener) override {
        banners->append(Record{size, adUnitId, false});
        return std::make_unique<Banner>(banners, banners->size() - 1);
    }

  private:
    class Banner final : public BannerAd {
      public:
        Banner(std::shared_ptr<QList<Record>> records, qsizetype index)
            : records_(std::move(records)), index_(index) {}
        QSize size() const override { return (*records_)[index_].size; }
        QString adUnitId() const override { return (*records_)[index_].adUnitId; }
        void load() override { (*records_)[index_].loaded = true; }
        QWidget* makeView() override {
            auto* view = new QWidget;
            view->setObjectName(QStringLiteral("bannerView"));
            return view;
        }

      private:
        std::shared_ptr<QList<Record>> records_;
        qsizetype index_;
    };
};

// Held or not, from whichever thread the service runs on.
class FakeMulticastLock final : public MulticastLockService {
  public:
    std::atomic<bool> held{false};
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
    bool startService() override {
        started = true;
        return true;
    }
    bool isRunning() const override { return started; }
    void invoke(const QString& name, const ServicePayload& payload) override {
        sent.append({name, payload});
    }
    void on(const QString& name, ServiceListener) override { listenedTo << name; }

    QStringList sentNames() const {
        QStringList names;
        for (const auto& event : sent) {
            names << event.first;
        }
        return names;
    }
};

}  // namespace vexo::testing
