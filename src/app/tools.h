#pragma once

#include "platform/platform.h"

namespace vexo {

class Tools final {
  public:
    // True on Android and iOS, where one screen is shown at a time.
    static bool isPhone() {
        const Platform p = currentPlatform();
        return p == Platform::android || p == Platform::ios;
    }
};

}  // namespace vexo
