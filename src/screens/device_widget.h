#pragma once

#include "app/device_info.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class BannerAd;
class DeviceState;

// Sizes of the device list for the kind of device it runs on.
struct DeviceListSizes {
    bool highlightSelection = true;  // desktops mark the tapped tile, phones do not
    int fixedWidth = 239;            // 0: as wide as the screen
    int icon = 42;
    int title = 14;
    int subtitle = 11;
    int tileHeight = 60;
    int refreshIcon = 28;
    int refreshBarHeight = 53;
    int refreshBarMaxWidth = 0;  // 0: as wide as the pane
    bool settingsButton = true;  // desktops; phones keep the banner's place instead
};
DeviceListSizes deviceListSizes();

// One device of the list: platform icon, name and latest-message preview.
class DeviceTile final : public QWidget {
    Q_OBJECT

  public:
    DeviceTile(const DeviceListSizes& sizes, QWidget* parent);

    void setDevice(const DeviceInfo& device, bool highlighted);
    char16_t icon() const { return icon_; }
    QString title() const;
    QString preview() const;
    bool isHighlighted() const { return highlighted_; }

  Q_SIGNALS:
    void tapped();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    class Line;
    class IconLabel;
    IconLabel* iconLabel_;
    Line* title_;
    Line* subtitle_;
    char16_t icon_ = 0;
    bool highlighted_ = false;
    QPointF pressedAt_;
};

// The device list screen: the known peers as tiles, the refresh bar and, on desktops, the gear
// button that opens the settings page.
class DeviceWidget final : public QWidget {
    Q_OBJECT

  public:
    DeviceWidget(std::function<void(DeviceInfo&)> onSelect, std::function<void(bool)> onRefresh,
                 QWidget* parent = nullptr);
    ~DeviceWidget() override;

    DeviceState& state() { return *state_; }

    // Draws the whole screen anew, sized for the current kind of device; forgets the tapped tile.
    // Runs on first show; the owner calls it whenever it draws the screen again.
    void rebuild();

    // What the list area shows now.
    bool isBusy() const;
    QList<DeviceTile*> tiles() const;
    // The banner of the current drawing; null on desktops or without an advertising service.
    BannerAd* banner() const { return banner_.get(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildList();
    void tapAt(qsizetype index);
    void openSettings();
    // The parts of one drawing below the list: the refresh bar, and the gear button on desktops
    // or the banner's place on phones.
    QWidget* doRefresh();
    QWidget* settingIcon();
    QWidget* adWidget();

    std::unique_ptr<DeviceState> state_;
    // The banner of the current drawing on phones; each drawing makes a new one.
    std::unique_ptr<BannerAd> banner_;
    QVBoxLayout* layout_;
    DeviceListSizes sizes_;
    bool built_ = false;
    // Parts of the current drawing; a whole rebuild replaces them.
    QPointer<QWidget> content_;
    QPointer<QStackedWidget> listArea_;
    QPointer<QWidget> busy_;
    QPointer<QWidget> listHost_;
    QPointer<QVBoxLayout> tilesLayout_;
    QList<QPointer<DeviceTile>> tiles_;
};

}  // namespace vexo
