#pragma once

#include "platform/databases_path_service.h"
#include "platform/device_info_service.h"
#include "platform/preferences_service.h"

#include <QSettings>

namespace vexo {

class ServiceRegistry;

// The computer's host name and product name, from the operating system.
class QtDeviceInfoService final : public DeviceInfoService {
  public:
    QString deviceName() override;
    QString model() override;
};

// Preferences kept by QSettings in the user's configuration folder (~/.config/VEXO/VEXO.conf).
class QtPreferencesService final : public PreferencesService {
  public:
    QtPreferencesService();
    std::optional<QString> getString(const QString& key) override;
    bool setString(const QString& key, const QString& value) override;

  private:
    QSettings settings_;
};

// The application's data folder (~/.local/share/VEXO on Linux), which also holds its databases.
class QtDatabasesPathService final : public DatabasesPathService {
  public:
    QString databasesPath() override;
};

// Registers the desktop's native services, each once, in their fixed order.
void registerDesktopServices(ServiceRegistry& registry);

}  // namespace vexo
