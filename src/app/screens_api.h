#pragma once

#include "app/device_info.h"

namespace vexo {

// What shared code asks of the live device list screen.
class DeviceScreen {
  public:
    virtual ~DeviceScreen() = default;
    // Takes the registry itself, not a copy, and redraws from it.
    virtual void updateDevices(DeviceList& devices) = 0;
};

// The live conversation screen; its operations arrive with the conversation.
class ConversationScreen;

}  // namespace vexo
