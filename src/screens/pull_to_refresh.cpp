#include "screens/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

namespace vexo {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> refresh)
    : QObject(area), area_(area), refresh_(std::move(refresh)) {
    // Presses and drags on the list's items that the items leave alone come up through the
    // viewport; so do those on the list's empty part. A touch arrives as the same mouse events.
    area->viewport()->installEventFilter(this);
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
            if (pulling_ && (move->buttons() & Qt::LeftButton) &&
                move->globalPosition().y() - startY_ >= kPullDistance) {
                pulling_ = false;  // one refresh a pull
                if (refresh_) {
                    refresh_();
                }
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pulling_ = false;
            break;
        default:
            break;
    }
    return false;
}

}  // namespace vexo
