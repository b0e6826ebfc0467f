/*
 * Keeps a record for each banner the interface asks for in a list shared with the banners handed
 * out, so a test can check a banner's size, unit and load state while the banner is still alive or
 * after it is gone.
 */
#pragma once

#include "platform/advertising_service.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace vexo::testing {

// Keeps a record of every banner it made, whether or not the banner is still shown.
class FakeAdvertising final : public AdvertisingService {
  public:
    struct Record {
        QSize size;
        QString adUnitId;
        bool loaded = false;
    };
    bool initialized = false;
    // Shared with every banner, so an entry outlives both its banner and this fake.
    std::shared_ptr<QList<Record>> banners = std::make_shared<QList<Record>>();

    void initialize() override { initialized = true; }
    std::unique_ptr<BannerAd> createBanner(QSize size, const QString& adUnitId,
                                           BannerListener) override {
        banners->append(Record{size, adUnitId, false});
        // Entries are only ever appended, so the index stays valid: the third banner made gets
        // index 2.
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
        // The view has no parent, so whoever takes it owns it.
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

}  // namespace vexo::testing
