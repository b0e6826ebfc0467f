#include "screens/finger_scrolling.h"

#include "app/tools.h"

#include <QAbstractScrollArea>
#include <QScroller>

namespace vexo {

void scrollByFinger(QAbstractScrollArea* area) {
    if (!area || !Tools::isPhone()) {
        return;
    }
    // Touches only: a mouse or a stylus still presses, selects and drags as it does elsewhere.
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}

}  // namespace vexo
