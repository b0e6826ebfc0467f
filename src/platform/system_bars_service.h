#pragma once

#include <QColor>

namespace vexo {

// The phone's own parts of the screen around the application: the status bar at the top, the
// navigation bar at the bottom, and the orientation the screen may turn to.
class SystemBarsService {
  public:
    virtual ~SystemBarsService() = default;
    // Both bars take background as their colour; their icons are dark when darkIcons is set.
    virtual void setBarColors(const QColor& background, bool darkIcons) = 0;
    // Keeps the screen upright whichever way the device is turned.
    virtual void lockPortrait() = 0;
};

}  // namespace vexo
