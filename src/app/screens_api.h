#pragma once

#include "app/device_info.h"
#include "history/message.h"

namespace vexo {

// What shared code asks of the live device list screen.
class DeviceScreen {
  public:
    virtual ~DeviceScreen() = default;
    // Takes the registry itself, not a copy, and redraws from it.
    virtual void updateDevices(DeviceList& devices) = 0;
    // A message just received from message.ipAddress: that peer's preview changes at once.
    virtual void newMessage(const Message& message) = 0;
    // The stored history changed: every listed peer's preview is looked up again.
    virtual void updateLastMessage() = 0;
};

// What shared code asks of the live conversation screen.
class ConversationScreen {
  public:
    virtual ~ConversationScreen() = default;
    // Switches the conversation to device (an entry of the registry) and connects to it.
    virtual void upDateConnect(DeviceInfo& device) = 0;
    // A message just received and stored; shown when it comes from the peer being talked to.
    virtual void upDateMessage(const Message& message) = 0;
    // Draws the whole conversation screen anew (which reloads its history).
    virtual void redraw() = 0;
};

}  // namespace vexo
