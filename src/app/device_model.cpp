/*
 * On iOS only, reads the model text from the device information service, logs it and sets Global's
 * iPad flag from it.
 */
#include "app/device_model.h"

#include "app/console.h"
#include "app/global.h"
#include "platform/device_info_service.h"
#include "platform/platform.h"

namespace vexo {

void getDeviceModel(DeviceInfoService* deviceInfo, Global& global) {
    if (currentPlatform() != Platform::ios) {
        return;
    }
    if (!deviceInfo) {
        console(QStringLiteral("device model: no device information service"));
        return;  // isPad stays false and start-up goes on
    }
    const QString model = deviceInfo->model();
    console(model);
    // An exact, case-sensitive match; any other text leaves isPad unchanged.
    if (model == QLatin1String("iPad")) {
        global.isPad = true;
    }
}

}  // namespace vexo
