#include "screens/pull_to_refresh.h"

#include "app/style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vexo {

namespace {

constexpr int kIndicatorSize = 40;
// How far below the top of the list the spinner comes at a full pull.
constexpr int kIndicatorTravel = 56;

// A white disc with a blue arc that grows and turns as the pull gets longer.
class PullIndicator final : public QWidget {
  public:
    explicit PullIndicator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pullIndicator"));
        setFixedSize(kIndicatorSize, kIndicatorSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setProgress(qreal progress) {
        progress_ = progress;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QPen arc(style::primary, 3);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(11, 11, -11, -11);
        const int start = 90 * 16 - static_cast<int>(progress_ * 180 * 16);
        p.drawArc(r, start, -static_cast<int>(progress_ * 270 * 16));
    }

  private:
    qreal progress_ = 0;
};

}  // namespace

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> refresh)
    : QObject(area), area_(area), refresh_(std::move(refresh)) {
    // Presses and drags on the list's items that the items leave alone come up through the
    // viewport; so do those on the list's empty part. A touch arrives as the same mouse events.
    area->viewport()->installEventFilter(this);
    // Over the viewport, not in it: the list's content must not cover or scroll it.
    indicator_ = new PullIndicator(area);
}

void PullToRefresh::showProgress(qreal progress) {
    auto* indicator = static_cast<PullIndicator*>(indicator_.data());
    if (!indicator || !area_) {
        return;
    }
    if (progress < 0) {
        indicator->hide();
        return;
    }
    const QRect viewport = area_->viewport()->geometry();
    indicator->move(
        viewport.center().x() - kIndicatorSize / 2,
        viewport.top() - kIndicatorSize + qRound(progress * (kIndicatorSize + kIndicatorTravel)));
    indicator->setProgress(progress);
    indicator->raise();
    indicator->show();
}

bool PullToRefresh::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            const QScrollBar* bar = area_ ? area_->verticalScrollBar() : nullptr;
            pulling_ = press->button() == Qt::LeftButton && bar && bar->value() == bar->minimum();
            startY_ = press->globalPosition().y();
            break;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!pulling_ || !(move->buttons() & Qt::LeftButton)) {
                break;
            }
            const qreal pulled = move->globalPosition().y() - startY_;
            if (pulled >= kPullDistance) {
                pulling_ = false;  // one refresh a pull
                showProgress(-1);  // the refresh closes the indicator at once
                if (refresh_) {
                    refresh_();
                }
            } else if (pulled >= QApplication::startDragDistance()) {
                showProgress(pulled / kPullDistance);  // a tap's jitter shows nothing
            } else {
                showProgress(-1);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pulling_ = false;
            showProgress(-1);
            break;
        default:
            break;
    }
    return false;
}

}  // namespace vexo
