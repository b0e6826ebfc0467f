#pragma once

class QAbstractScrollArea;

namespace vexo {

// On phones a list follows the finger and, after a flick, glides on and slows down to a stop, with
// a short bounce at either end; it shows no scroll bar. Desktops keep the wheel and the scroll bar:
// there this does nothing.
void scrollByFinger(QAbstractScrollArea* area);

}  // namespace vexo
