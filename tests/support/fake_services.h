#pragma once

#include "platform/databases_path_service.h"
#include "platform/device_info_service.h"
#include "platform/file_drop_service.h"
#include "platform/package_info_service.h"
#include "platform/platform.h"
#include "platform/preferences_service.h"
#include "platform/url_launcher_service.h"

#include <QHash>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace vexo::testing {

class FakeDeviceInfo final : public DeviceInfoService {
  public:
    QString name = QStringLiteral("host-a");
    QString modelText = QStringLiteral("Pixel 7");
    QString deviceName() override { return name; }
    QString model() override { return modelText; }
};

class FakePreferences final : public PreferencesService {
  public:
    QHash<QString, QString> values;
    std::optional<QString> getString(const QString& key) override {
        const auto it = values.constFind(key);
        if (it == values.constEnd()) {
            return std::nullopt;
        }
        return *it;
    }
    bool setString(const QString& key, const QString& value) override {
        values.insert(key, value);
        return true;
    }
};

class FakePackageInfo final : public PackageInfoService {
  public:
    QString versionText = QStringLiteral("1.2.3");
    int asked = 0;
    QString version() override {
        ++asked;
        return versionText;
    }
};

// Keeps every address it was asked to open.
class FakeUrlLauncher final : public UrlLauncherService {
  public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
};

// Dragged files are the local file URLs of the data, as the desktop hands them over.
class FakeFileDrop final : public FileDropService {
  public:
    bool holdsFiles(const QMimeData& data) override { return !droppedPaths(data).isEmpty(); }
    QStringList droppedPaths(const QMimeData& data) override {
        QStringList paths;
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        return paths;
    }
};

// Databases in a directory the test chooses; the empty text stands for a platform without one.
class FakeDatabasesPath final : public DatabasesPathService {
  public:
    QString directory;
    QString databasesPath() override { return directory; }
};

// Switches the platform for one scope and restores the previous one afterwards.
class PlatformScope final {
  public:
    explicit PlatformScope(Platform platform) : previous_(currentPlatform()) {
        setPlatform(platform);
    }
    ~PlatformScope() { setPlatform(previous_); }

  private:
    Platform previous_;
};

}  // namespace vexo::testing
