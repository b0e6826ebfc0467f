#pragma once

class QAbstractScrollArea;

namespace vexo {

// On phones a list follows the finger and, after a flick, glides on and slows down to a stop, with
// a short bounce at either end. Desktops keep the wheel and the scroll bar; there it does nothing.
void scrollByFinger(QAbstractScrollArea* area);

}  // namespace vexo
