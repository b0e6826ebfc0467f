/*
 * Applies discovery datagrams to the peer registry, keyed only by sender address. The text must
 * parse as a JSON object with a type: a leave notice removes the sender's entry, and any other
 * type needs a deviceName and adds or renames the entry. After each change the whole list goes to
 * the device screen, if one currently resolves.
 */
#include "app/discovery_record.h"

#include "app/console.h"
#include "app/json_text.h"
#include "discovery/datagrams.h"

namespace vexo {
namespace {

void notify(DeviceList& devices, const ScreenHandle<DeviceScreen>& devicekey) {
    if (DeviceScreen* screen = devicekey.resolve()) {
        screen->updateDevices(devices);
    }
}

}  // namespace

void updateDiscoveryRecord(DeviceList& devices, const ScreenHandle<DeviceScreen>& devicekey,
                           const QString& text, const QString& sender) {
    QString error;
    const auto object = parseJsonObject(text, error);
    // If parsing fails, the type lookup is skipped and error keeps the parser's message for the
    // log line.
    const auto type = object ? stringField(*object, "type", error) : std::nullopt;
    if (!type) {
        console(QStringLiteral("device update from ") + sender + QStringLiteral(" failed: ") +
                error);
        return;
    }

    if (*type == QLatin1String(kLeaveType)) {
        for (qsizetype i = 0; i < devices.size(); ++i) {
            if (devices.at(i).ipAddress == sender) {
                devices.removeAt(i);
                break;
            }
        }
        // The screen is told even when the sender had no entry to remove.
        notify(devices, devicekey);
        return;
    }

    const auto name = stringField(*object, "deviceName", error);
    if (!name) {
        console(QStringLiteral("device update from ") + sender + QStringLiteral(" failed: ") +
                error);
        return;
    }
    for (DeviceInfo& entry : devices) {
        if (entry.ipAddress == sender) {
            // The same name means nothing changed, so the screen is not redrawn.
            if (entry.deviceName == *name) {
                return;
            }
            entry.deviceName = *name;
            notify(devices, devicekey);
            return;
        }
    }
    if (devices.size() >= kMaxDevices) {
        console(QStringLiteral("device update from ") + sender +
                QStringLiteral(" ignored: the device list is full"));
        return;
    }
    devices.append(DeviceInfo{*name, sender, *type, QString()});
    notify(devices, devicekey);
}

}  // namespace vexo
