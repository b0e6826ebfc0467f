#pragma once

#include <QAbstractScrollArea>
#include <QPointingDevice>
#include <QTest>

namespace vexo::testing {

// The touch screen the test's fingers are on.
inline QPointingDevice* fingerDevice() {
    static QPointingDevice* const screen = QTest::createTouchDevice();
    return screen;
}

// A finger put on list's viewport at from and moved by dy in ten steps 10 ms apart, as fast as a
// flick, then lifted.
inline void fingerDrag(QAbstractScrollArea* list, QPoint from, int dy) {
    QPointingDevice* screen = fingerDevice();
    QWidget* window = list->window();
    QWidget* viewport = list->viewport();
    QTest::touchEvent(window, screen).press(0, viewport->mapTo(window, from), window);
    QPoint at = from;
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(10);
        at.setY(from.y() + dy * step / 10);
        QTest::touchEvent(window, screen).move(0, viewport->mapTo(window, at), window);
    }
    QTest::touchEvent(window, screen).release(0, viewport->mapTo(window, at), window);
}

}  // namespace vexo::testing
