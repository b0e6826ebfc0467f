#include "screens/finger_scrolling.h"

#include "app/tools.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScroller>

namespace vexo {

namespace {

// A finger that came down on a button and then moved the list has scrolled, not pressed: the
// button carried along under it would otherwise take the lift as a click.
void cancelPressedButtons(QWidget* viewport) {
    const QPointF outside(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
    for (QAbstractButton* button : viewport->findChildren<QAbstractButton*>()) {
        if (button->isDown()) {
            QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, outside,
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &release);
        }
    }
}

}  // namespace

void scrollByFinger(QAbstractScrollArea* area) {
    if (!area || !Tools::isPhone()) {
        return;
    }
    // The finger is the scroll bar on a phone; a desktop's bar would only take room from the list.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* viewport = area->viewport();
    // Touches only: a mouse or a stylus still presses, selects and drags as it does elsewhere.
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    QObject::connect(QScroller::scroller(viewport), &QScroller::stateChanged, viewport,
                     [viewport](QScroller::State state) {
                         if (state == QScroller::Dragging) {
                             cancelPressedButtons(viewport);
                         }
                     });
}

}  // namespace vexo
