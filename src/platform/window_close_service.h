#pragma once

#include <functional>

namespace vexo {

// Lets the application decide whether a request to close the desktop window goes ahead.
class WindowCloseService {
  public:
    // Answers true to let the window close.
    using Handler = std::function<bool()>;

    virtual ~WindowCloseService() = default;
    // One handler at a time; an empty handler lets every close go ahead.
    virtual void setCloseHandler(Handler handler) = 0;
};

}  // namespace vexo
