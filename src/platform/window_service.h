#pragma once

#include <QSize>

namespace vexo {

// Control over the desktop window that holds the application.
class WindowService {
  public:
    virtual ~WindowService() = default;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setMaximumSize(QSize size) = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
};

}  // namespace vexo
