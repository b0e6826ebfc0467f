#pragma once

#include "app/device_info.h"
#include "app/screen_handle.h"
#include "app/screens_api.h"

#include <QString>

namespace vexo {

// The most peers the registry lists. Far more than copies of the program on one office network,
// but sender addresses cost nothing to forge, and every change of the list costs the device
// list work for each entry: records from new senders are ignored while the list is full.
inline constexpr qsizetype kMaxDevices = 512;

// Applies one presence record or leave notice from sender to the registry: adds, renames or
// removes the sender's entry, then hands the registry to the device list when it is shown.
// Unreadable text changes nothing and is logged.
void updateDiscoveryRecord(DeviceList& devices, const ScreenHandle<DeviceScreen>& devicekey,
                           const QString& text, const QString& sender);

}  // namespace vexo
