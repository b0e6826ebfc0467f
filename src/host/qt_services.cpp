#include "host/qt_services.h"

#include "platform/service_registry.h"

#include <QDir>
#include <QStandardPaths>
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

QString QtDatabasesPathService::databasesPath() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!path.isEmpty()) {
        // A directory that cannot be made is reported by the database open, with its reason.
        QDir().mkpath(path);
    }
    return path;
}

void registerDesktopServices(ServiceRegistry& registry) {
    registry.add<DeviceInfoService>(QStringLiteral("vexo/device_info"),
                                    std::make_shared<QtDeviceInfoService>());
    registry.add<PreferencesService>(QStringLiteral("vexo/preferences"),
                                     std::make_shared<QtPreferencesService>());
    registry.add<DatabasesPathService>(QStringLiteral("vexo/databases_path"),
                                       std::make_shared<QtDatabasesPathService>());
}

}  // namespace vexo
