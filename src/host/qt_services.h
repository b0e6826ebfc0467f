#pragma once

#include "platform/databases_path_service.h"
#include "platform/device_info_service.h"
#include "platform/file_drop_service.h"
#include "platform/package_info_service.h"
#include "platform/preferences_service.h"
#include "platform/url_launcher_service.h"
#include "platform/window_close_service.h"
#include "platform/window_service.h"

#include <QPointer>
#include <QSettings>
#include <QWidget>

namespace vexo {

class ServiceRegistry;

// Files dragged onto the window arrive as a list of file URLs.
class QtFileDropService final : public FileDropService {
  public:
    bool holdsFiles(const QMimeData& data) override;
    QStringList droppedPaths(const QMimeData& data) override;
};

// Size limits and full screen of the program's window.
class QtWindowService final : public WindowService {
  public:
    explicit QtWindowService(QWidget* window) : window_(window) {}
    void setMinimumSize(QSize size) override;
    void setMaximumSize(QSize size) override;
    void setFullScreen(bool fullScreen) override;

  private:
    QPointer<QWidget> window_;
};

// The computer's host name and product name, from the operating system.
class QtDeviceInfoService final : public DeviceInfoService {
  public:
    QString deviceName() override;
    QString model() override;
};

// The window asks here before it closes.
class QtWindowCloseService final : public WindowCloseService {
  public:
    void setCloseHandler(Handler handler) override { handler_ = std::move(handler); }
    // True when the window may close.
    bool allowClose() { return !handler_ || handler_(); }

  private:
    Handler handler_;
};

// The application's own version.
class QtPackageInfoService final : public PackageInfoService {
  public:
    QString version() override;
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

// Addresses handed to the desktop: the browser, the mail program.
class QtUrlLauncherService final : public UrlLauncherService {
  public:
    bool openUrl(const QUrl& url) override;
};

// Registers the desktop's eight native services, each once, in their fixed order. window is the
// program's window; closeService is the one its close button asks.
void RegisterGeneratedPlugins(ServiceRegistry& registry, QWidget* window,
                              std::shared_ptr<QtWindowCloseService> closeService);

}  // namespace vexo
