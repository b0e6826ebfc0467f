#include "host/qt_services.h"

#include "platform/service_registry.h"

#include <QSysInfo>

namespace vexo {

QString QtDeviceInfoService::deviceName() {
    return QSysInfo::machineHostName();
}

QString QtDeviceInfoService::model() {
    return QSysInfo::prettyProductName();
}

QtPreferencesService::QtPreferencesService()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VEXO"),
                QStringLiteral("VEXO")) {}

std::optional<QString> QtPreferencesService::getString(const QString& key) {
    const QVariant value = settings_.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

bool QtPreferencesService::setString(const QString& key, const QString& value) {
    settings_.setValue(key, value);
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

void registerDesktopServices(ServiceRegistry& registry) {
    registry.add<DeviceInfoService>(QStringLiteral("vexo/device_info"),
                                    std::make_shared<QtDeviceInfoService>());
    registry.add<PreferencesService>(QStringLiteral("vexo/preferences"),
                                     std::make_shared<QtPreferencesService>());
}

}  // namespace vexo
