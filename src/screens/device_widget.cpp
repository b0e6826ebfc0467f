/*
 * Draws the device list held by DeviceState. A stack shows a spinner page while the state's change
 * count is below 1 and a scrolling column of DeviceTile rows after that, with a refresh bar
 * beneath and either a settings button or an ad slot at the foot. rebuild builds the whole
 * drawing. rebuildList, connected to changeCountChanged, reuses, adds or removes tiles to match
 * the device list and refills each one. A tile reports a tap only when the release lands near its
 * press, and the tap goes back to the state by index.
 */
#include "screens/device_widget.h"

#include "app/app_context.h"
#include "app/console.h"
#include "app/navigator.h"
#include "app/operator_settings.h"
#include "app/style.h"
#include "app/tools.h"
#include "platform/advertising_service.h"
#include "platform/service_registry.h"
#include "screens/device_state.h"
#include "screens/finger_scrolling.h"
#include "screens/pull_to_refresh.h"
#include "screens/settings_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QToolButton>

namespace vexo {
namespace {

const QColor kBarGrey = QColor::fromRgba(0xFFE0E0E0);
const QColor kPreviewGrey = QColor::fromRgba(0xFF757575);
constexpr int kTileRadius = 10;
constexpr int kBarRadius = 10;
constexpr int kGapBelowBar = 20;

// A circular spinner: a quarter-and-more arc that turns while it is visible.
class BusyIndicator final : public QWidget {
  public:
    // The timer runs only while the indicator is visible, so a hidden spinner costs no ticks.
    explicit BusyIndicator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("busyIndicator"));
        setFixedSize(36, 36);
    }

  protected:
    void showEvent(QShowEvent*) override {
        if (timer_ == 0) {
            // Ticks every 40 ms and turns 12° each time, so a full turn takes 30 ticks, i.e. 1.2
            // s.
            timer_ = startTimer(40);
        }
    }
    void hideEvent(QHideEvent*) override {
        if (timer_ != 0) {
            killTimer(timer_);
            timer_ = 0;
        }
    }
    void timerEvent(QTimerEvent*) override {
        angle_ = (angle_ + 12) % 360;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(style::primary, 4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise. A start of −angle_
        // therefore moves the 270° arc clockwise as angle_ grows.
        p.drawArc(r, -angle_ * 16, 270 * 16);
    }

  private:
    int timer_ = 0;
    int angle_ = 0;
};

// The light grey bar holding the refresh button; only its top corners are rounded.
class RefreshBar final : public QWidget {
  public:
    explicit RefreshBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("refreshBar"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath path;
        // QRect's bottom() and right() are one pixel short of the edge, hence the +1 values. The
        // path rises from the bottom-left corner, rounds both top corners with curves of radius
        // 10, and comes back down.
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + kBarRadius);
        path.quadTo(r.left(), r.top(), r.left() + kBarRadius, r.top());
        path.lineTo(r.right() + 1 - kBarRadius, r.top());
        path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + kBarRadius);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, kBarGrey);
    }
};

// The glyph colour is set through the ButtonText palette role.
QToolButton* iconButton(char16_t icon, int iconSize, const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(style::glyph(icon));
    button->setFont(style::iconFont(iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}

}  // namespace

// One line of text in one font and colour: either ending in an ellipsis where it does not fit,
// or cut off at the edge (only its first line is ever shown).
class DeviceTile::Line final : public QWidget {
  public:
    // Ignored horizontal sizing keeps a long name from widening the tile; the height is one line
    // of the font.
    Line(const QFont& font, const QColor& color, bool elide, QWidget* parent)
        : QWidget(parent), color_(color), elide_(elide) {
        setFont(font);
        setFixedHeight(QFontMetrics(font).height());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Repaints only when the text actually changes, since rebuildList refills every tile on each
    // change.
    void setText(const QString& text) {
        if (text != text_) {
            text_ = text;
            update();
        }
    }
    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(color_);
        p.setClipRect(rect());
        // Only the text before the first newline is drawn. The title is elided with an ellipsis,
        // while the preview is simply clipped at the widget's edge.
        const QString firstLine = text_.section(QLatin1Char('\n'), 0, 0);
        const QString shown =
            elide_ ? fontMetrics().elidedText(firstLine, Qt::ElideRight, width()) : firstLine;
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

  private:
    QString text_;
    QColor color_;
    bool elide_;
};

class DeviceTile::IconLabel final : public QWidget {
  public:
    // A fixed square the size of the glyph; icon_ stays 0 until setIcon is called.
    IconLabel(int size, QWidget* parent) : QWidget(parent) {
        setFont(style::iconFont(size));
        setFixedSize(size, size);
    }
    void setIcon(char16_t icon) {
        icon_ = icon;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(style::iconGrey);
        p.drawText(rect(), Qt::AlignCenter, style::glyph(icon_));
    }

  private:
    char16_t icon_ = 0;
};

// The icon sits beside a title and a preview stacked between two stretches, which keeps the pair
// vertically centred in the fixed tile height.
DeviceTile::DeviceTile(const DeviceListSizes& sizes, QWidget* parent)
    : QWidget(parent),
      iconLabel_(new IconLabel(sizes.icon, this)),
      title_(new Line(style::font(sizes.title, QFont::Medium), style::nearBlack, true, this)),
      subtitle_(new Line(style::font(sizes.subtitle, QFont::Medium), kPreviewGrey, false, this)) {
    setFixedHeight(sizes.tileHeight);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(14);
    layout->addWidget(iconLabel_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addStretch(1);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    text->addStretch(1);
    layout->addLayout(text, 1);
}

// The text lines repaint themselves; the tile itself repaints only when the highlight changes.
void DeviceTile::setDevice(const DeviceInfo& device, bool highlighted) {
    icon_ = deviceIcon(device.type);
    iconLabel_->setIcon(icon_);
    title_->setText(device.deviceName);
    subtitle_->setText(device.lastMessage);
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        update();
    }
}

QString DeviceTile::title() const {
    return title_->text();
}

QString DeviceTile::preview() const {
    return subtitle_->text();
}

// Only a highlighted tile paints a background, as a rounded rectangle.
void DeviceTile::paintEvent(QPaintEvent*) {
    if (!highlighted_) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(style::highlight);
    p.drawRoundedRect(rect(), kTileRadius, kTileRadius);
}

void DeviceTile::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->globalPosition();
    event->ignore();  // the list sees the press too: it may be the start of a pull
}

void DeviceTile::mouseReleaseEvent(QMouseEvent* event) {
    // A drag that ends where it began is a tap; a pull or a scroll is not. Measured on the screen:
    // a list scrolled by the finger carries the tile along under it.
    const bool moved = (event->globalPosition() - pressedAt_).manhattanLength() >=
                       QApplication::startDragDistance();
    // For example, with a drag distance of 10, a release 3 px across and 2 px down from the press
    // (sum 5) inside the tile is a tap.
    if (event->button() == Qt::LeftButton && !moved &&
        rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        return;
    }
    event->ignore();  // the end of a pull: the list sees it let go
}

// The iPad is tested first, so an iPad gets its own values even where Tools::isPhone() also holds.
// Phones and iPads get no selection highlight, no fixed width and no settings button; desktops
// take the struct's defaults.
DeviceListSizes deviceListSizes() {
    if (global().isPad) {
        return {.highlightSelection = false,
                .fixedWidth = 0,
                .icon = 84,
                .title = 32,
                .subtitle = 27,
                .tileHeight = 120,
                .refreshIcon = 48,
                .refreshBarHeight = 110,
                .refreshBarMaxWidth = 720,
                .settingsButton = false};
    }
    if (Tools::isPhone()) {
        return {.highlightSelection = false,
                .fixedWidth = 0,
                .icon = 48,
                .title = 16,
                .subtitle = 13,
                .tileHeight = 72,
                .refreshIcon = 28,
                .refreshBarHeight = currentPlatform() == Platform::ios ? 70 : 53,
                .refreshBarMaxWidth = 340,
                .settingsButton = false};
    }
    return {};  // desktop
}

// The state has no Qt parent and is owned by unique_ptr. Each change count move redraws the list
// area.
DeviceWidget::DeviceWidget(std::function<void(DeviceInfo&)> onSelect,
                           std::function<void(bool)> onRefresh, QWidget* parent)
    : QWidget(parent),
      state_(std::make_unique<DeviceState>(std::move(onSelect), std::move(onRefresh))),
      layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(state_.get(), &DeviceState::changeCountChanged, this, &DeviceWidget::rebuildList);
}

DeviceWidget::~DeviceWidget() = default;

// The whole drawing is built only once on show; later drawings come from explicit rebuild calls.
void DeviceWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_) {
        rebuild();
    }
}

// Sizes are read again, so a rebuild follows the current platform measures. A zero fixedWidth
// lifts any fixed width left by a former drawing.
void DeviceWidget::rebuild() {
    built_ = true;
    state_->resetSelection();
    sizes_ = deviceListSizes();
    if (sizes_.fixedWidth > 0) {
        setFixedWidth(sizes_.fixedWidth);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }

    if (content_) {
        // The rebuild may be asked for from inside one of the old drawing's own handlers.
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // The old tiles belong to the old content, which is already on its way out, so only the
    // pointers are dropped.
    tiles_.clear();
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Page 0 is the spinner and page 1 the list; rebuildList and isBusy rely on that order.
    listArea_ = new QStackedWidget(content_);
    auto* busyPage = new QWidget(listArea_);
    auto* busyLayout = new QVBoxLayout(busyPage);
    busy_ = new BusyIndicator(busyPage);
    busyLayout->addWidget(busy_, 0, Qt::AlignCenter);
    listArea_->addWidget(busyPage);

    auto* scroll = new QScrollArea(listArea_);
    scroll->setObjectName(QStringLiteral("deviceList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    listHost_ = new QWidget;
    listHost_->setAutoFillBackground(false);
    tilesLayout_ = new QVBoxLayout(listHost_);
    tilesLayout_->setContentsMargins(6, 6, 6, 6);
    tilesLayout_->setSpacing(2);
    // The trailing stretch keeps the tiles at the top. New tiles are inserted before it, at their
    // own index.
    tilesLayout_->addStretch(1);
    scroll->setWidget(listHost_);
    // Pulling the list down and pressing the refresh button both end in state_->refresh().
    new PullToRefresh(scroll, [this] { state_->refresh(); });
    scrollByFinger(scroll);
    listArea_->addWidget(scroll);
    column->addWidget(listArea_, 1);

    QWidget* bar = doRefresh();
    if (sizes_.refreshBarMaxWidth > 0) {
        // Centred at its widest; narrower screens get a bar as wide as they are.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // The stretch factor of 1000 against 1 and 1 gives the bar nearly all the width, up to its
        // maximum; the side stretches share only what is left beyond that.
        row->addWidget(bar, 1000);
        row->addStretch(1);
        column->addLayout(row);
    } else {
        column->addWidget(bar);
    }
    column->addSpacing(kGapBelowBar);
    // Desktops get the settings button; phones and iPads get the ad slot.
    column->addWidget(sizes_.settingsButton ? settingIcon() : adWidget(), 0, Qt::AlignHCenter);
    layout_->addWidget(content_);

    rebuildList();
    console(QStringLiteral("DeviceWidget build"));
}

QWidget* DeviceWidget::doRefresh() {
    auto* bar = new RefreshBar(content_);
    bar->setFixedHeight(sizes_.refreshBarHeight);
    if (sizes_.refreshBarMaxWidth > 0) {
        bar->setMaximumWidth(sizes_.refreshBarMaxWidth);
    }
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    QToolButton* button =
        iconButton(style::icons::refresh, sizes_.refreshIcon, style::primary, bar);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setAccessibleName(QStringLiteral("Refresh"));
    connect(button, &QToolButton::clicked, this, [this] { state_->refresh(); });
    layout->addWidget(button, 0, Qt::AlignCenter);
    return bar;
}

QWidget* DeviceWidget::settingIcon() {
    QToolButton* button = iconButton(style::icons::settings, 25, style::iconGrey, content_);
    button->setObjectName(QStringLiteral("settingsButton"));
    button->setAccessibleName(QStringLiteral("Settings"));
    button->setFixedSize(55, 35);
    connect(button, &QToolButton::clicked, this, &DeviceWidget::openSettings);
    return button;
}

QWidget* DeviceWidget::adWidget() {
    const bool pad = global().isPad;
    const bool ios = currentPlatform() == Platform::ios;
    // The slot is the banner size plus the gap. An iOS phone gets 320 × (50 + 28) = 320 × 78, and
    // an iOS iPad 728 × (90 + 48) = 728 × 138.
    const QSize size = pad ? QSize(728, 90) : QSize(320, 50);
    // The gap keeps the banner clear of the home indicator at the foot of iOS screens.
    const int gapBelow = ios ? (pad ? 48 : 28) : 0;

    auto* slot = new QWidget(content_);
    slot->setObjectName(QStringLiteral("adWidget"));
    slot->setFixedSize(size.width(), size.height() + gapBelow);
    auto* box = new QWidget(slot);
    box->setObjectName(QStringLiteral("bannerBox"));
    box->setGeometry(0, 0, size.width(), size.height());

    // Any banner from a former drawing is released before a new one is asked for. Without an
    // advertising service, or when no banner is created, the slot stays empty at its full size.
    banner_.reset();
    auto* ads = context().services().need<AdvertisingService>("advertising service");
    if (!ads) {
        return slot;
    }
    const char* unit =
        ios ? operator_settings::bannerAdUnitIos : operator_settings::bannerAdUnitAndroid;
    // A banner that fails to load is left as it is: no retry, no message.
    banner_ = ads->createBanner(size, QString::fromLatin1(unit), BannerListener{});
    if (!banner_) {
        return slot;
    }
    banner_->load();
    if (QWidget* view = banner_->makeView()) {
        view->setParent(box);
        view->setGeometry(0, 0, size.width(), size.height());
        view->show();
    }
    return slot;
}

void DeviceWidget::openSettings() {
    // The device list does not wait for the page; it closes itself from its back button.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->push(new SettingsWidget);
    }
}

// Runs on every change count move and at the end of each rebuild.
void DeviceWidget::rebuildList() {
    if (!listArea_) {
        return;  // not drawn yet; the first drawing shows the state as it is then
    }
    // Until the state's first change, only the spinner page is shown.
    if (state_->changeCount() < 1) {
        listArea_->setCurrentIndex(0);
        return;
    }
    listArea_->setCurrentIndex(1);
    const DeviceList& devices = state_->devices();
    // Tiles are reused in place: the tapped tile is still inside its own click handler here.
    while (tiles_.size() < devices.size()) {
        const qsizetype index = tiles_.size();
        auto* tile = new DeviceTile(sizes_, listHost_);
        // Each tile keeps its index for life, so tile i always taps device i; tapAt checks that
        // the index still exists.
        connect(tile, &DeviceTile::tapped, this, [this, index] { tapAt(index); });
        tilesLayout_->insertWidget(static_cast<int>(index), tile);
        tile->show();  // at once, not when the layout next gets round to it
        tiles_ << tile;
    }
    // Surplus tiles are taken from the end. A tile already deleted elsewhere reads as null through
    // its QPointer and is skipped.
    while (tiles_.size() > devices.size()) {
        if (DeviceTile* tile = tiles_.takeLast()) {
            tilesLayout_->removeWidget(tile);
            tile->hide();
            tile->deleteLater();
        }
    }
    const QString& selected = state_->selectedAddress();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        // Highlighting needs the desktop flag, a non-empty selection and a matching address.
        // Several tiles sharing that address are all highlighted.
        const bool highlighted =
            sizes_.highlightSelection && !selected.isEmpty() && devices[i].ipAddress == selected;
        tiles_[i]->setDevice(devices[i], highlighted);
    }
}

void DeviceWidget::tapAt(qsizetype index) {
    DeviceList& devices = state_->devices();
    if (index < devices.size()) {
        state_->tap(devices[index]);
    }
}

// True while the spinner page is shown; false before the first drawing, when there is no stack
// yet.
bool DeviceWidget::isBusy() const {
    return listArea_ && listArea_->currentIndex() == 0;
}

// Leaves out tiles whose QPointer has become null.
QList<DeviceTile*> DeviceWidget::tiles() const {
    QList<DeviceTile*> out;
    for (const QPointer<DeviceTile>& tile : tiles_) {
        if (tile) {
            out << tile;
        }
    }
    return out;
}

}  // namespace vexo
