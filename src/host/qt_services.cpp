/*
 * Implements the platform services on Qt for the desktop. Drops yield the local files among the
 * dragged URLs, and the window service acts through a guarded pointer to the window. Preferences
 * persist through QSettings, while names, versions and folders come from Qt's system queries.
 * RegisterGeneratedPlugins adds one object per service under a fixed channel name. Only the close
 * service is passed in, so the window and the registry share it.
 */
#include "host/qt_services.h"

#include "platform/service_registry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMimeData>
#include <QStandardPaths>
#include <QSysInfo>

namespace vexo {

// True as soon as one URL is a local file; drags that carry no URLs, or only remote ones, are
// refused.
bool QtFileDropService::holdsFiles(const QMimeData& data) {
    if (!data.hasUrls()) {
        return false;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    return false;
}

// Keeps only local files, in drop order, so a mixed drop of three URLs with one web link gives two
// paths.
QStringList QtFileDropService::droppedPaths(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

void QtWindowService::setMinimumSize(QSize size) {
    // window_ is a QPointer, so once the window has been destroyed these calls do nothing.
    if (window_) {
        window_->setMinimumSize(size);
    }
}

void QtWindowService::setMaximumSize(QSize size) {
    if (window_) {
        window_->setMaximumSize(size);
    }
}

void QtWindowService::setFullScreen(bool fullScreen) {
    // Returns early when the window is gone or already in the requested state, so repeated calls
    // never re-show it.
    if (!window_ || window_->isFullScreen() == fullScreen) {
        return;
    }
    if (fullScreen) {
        window_->showFullScreen();
    } else {
        window_->showNormal();
    }
}

QString QtDeviceInfoService::deviceName() {
    return QSysInfo::machineHostName();
}

QString QtDeviceInfoService::model() {
    return QSysInfo::prettyProductName();
}

QString QtPackageInfoService::version() {
    return QCoreApplication::applicationVersion();
}

QtPreferencesService::QtPreferencesService()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VEXO"),
                QStringLiteral("VEXO")) {}

std::optional<QString> QtPreferencesService::getString(const QString& key) {
    const QVariant value = settings_.value(key);
    // Only a stored string counts; a missing key or a value held as another type gives nothing.
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

bool QtPreferencesService::setString(const QString& key, const QString& value) {
    // sync writes to storage at once, so status reports whether this value actually reached it.
    settings_.setValue(key, value);
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

QString QtDatabasesPathService::databasesPath() {
    // The path is empty when Qt cannot determine the folder; it is returned unchanged, and nothing
    // is created.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!path.isEmpty()) {
        // A directory that cannot be made is reported by the database open, with its reason.
        QDir().mkpath(path);
    }
    return path;
}

bool QtUrlLauncherService::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void RegisterGeneratedPlugins(ServiceRegistry& registry, QWidget* window,
                              std::shared_ptr<QtWindowCloseService> closeService) {
    registry.add<FileDropService>(QStringLiteral("vexo/file_drop"),
                                  std::make_shared<QtFileDropService>());
    registry.add<WindowService>(QStringLiteral("vexo/window"),
                                std::make_shared<QtWindowService>(window));
    registry.add<DeviceInfoService>(QStringLiteral("vexo/device_info"),
                                    std::make_shared<QtDeviceInfoService>());
    // closeService comes from the caller rather than being made here, so the registry holds the
    // very object the window consults.
    registry.add<WindowCloseService>(QStringLiteral("vexo/window_close"), std::move(closeService));
    registry.add<PackageInfoService>(QStringLiteral("vexo/package_info"),
                                     std::make_shared<QtPackageInfoService>());
    registry.add<PreferencesService>(QStringLiteral("vexo/preferences"),
                                     std::make_shared<QtPreferencesService>());
    registry.add<DatabasesPathService>(QStringLiteral("vexo/databases_path"),
                                       std::make_shared<QtDatabasesPathService>());
    registry.add<UrlLauncherService>(QStringLiteral("vexo/url_launcher"),
                                     std::make_shared<QtUrlLauncherService>());
}

}  // namespace vexo
