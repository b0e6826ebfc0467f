#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vexo {

// What a banner reports while it loads. Every handler is optional; a listener without handlers
// ignores every outcome.
struct BannerListener {
    std::function<void()> onLoaded;
    std::function<void(const QString& error)> onFailedToLoad;
};

// One banner advertisement of a fixed size for one ad unit.
class BannerAd {
  public:
    virtual ~BannerAd() = default;
    virtual QSize size() const = 0;
    virtual QString adUnitId() const = 0;
    // Starts loading with the default request; the outcome goes to the listener only.
    virtual void load() = 0;
    // The widget that shows the banner. The caller places it in a box of size() and owns it
    // through its Qt parent; the banner keeps drawing into it while both live.
    virtual QWidget* makeView() = 0;
};

// The phones' advertising network.
class AdvertisingService {
  public:
    virtual ~AdvertisingService() = default;
    // Starts initialising the network; returns at once, and banners may be created meanwhile.
    virtual void initialize() = 0;
    virtual std::unique_ptr<BannerAd> createBanner(QSize size, const QString& adUnitId,
                                                   BannerListener listener) = 0;
};

}  // namespace vexo
