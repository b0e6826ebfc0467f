#pragma once

#include <QList>
#include <QString>

namespace vexo {

// One peer this device has heard from. A record whose ipAddress is empty stands for no peer.
struct DeviceInfo {
    QString deviceName;
    QString ipAddress;  // identity key: the sender address of the announcing datagram
    QString type;       // platform code from the presence record
    QString lastMessage;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

// The registry of peers, in order of first discovery, at most one entry per address.
using DeviceList = QList<DeviceInfo>;

}  // namespace vexo
