#pragma once

#include "app/device_info.h"
#include "app/screen_handle.h"
#include "app/screens_api.h"

#include <QString>

namespace vexo {

// Applies one presence record or leave notice from sender to the registry: adds, renames or
// removes the sender's entry, then hands the registry to the device list when it is shown.
// Unreadable text changes nothing and is logged.
void updateDiscoveryRecord(DeviceList& devices, const ScreenHandle<DeviceScreen>& devicekey,
                           const QString& text, const QString& sender);

}  // namespace vexo
