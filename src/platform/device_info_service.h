#pragma once

#include <QString>

namespace vexo {

// Facts about this device that only the operating system knows.
class DeviceInfoService {
  public:
    virtual ~DeviceInfoService() = default;
    // The name people know the device by: the computer's name on desktops, the device name on iOS.
    virtual QString deviceName() = 0;
    // The model text: "iPad", "iPhone", an Android model, or the desktop's product name.
    virtual QString model() = 0;
};

}  // namespace vexo
