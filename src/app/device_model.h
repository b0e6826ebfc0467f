#pragma once

namespace vexo {

class DeviceInfoService;
class Global;

// On iOS asks the device for its model, logs it, and marks an "iPad" as such. Elsewhere nothing.
void getDeviceModel(DeviceInfoService* deviceInfo, Global& global);

}  // namespace vexo
