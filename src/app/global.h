#pragma once

namespace vexo {

// Facts about the device that choose sizes and layouts.
class Global final {
  public:
    bool isPad = false;  // set at start-up on an iPad
};

// The instance of the calling context.
Global& global();

}  // namespace vexo
