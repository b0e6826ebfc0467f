/*
 * Checks the services that MainWindow registers in a ServiceRegistry, and the Qt implementations
 * behind them: names and order of registration, the fixed window size and the confirmation before
 * closing, local paths taken from a drop, the package version taken from the application, and the
 * data folder placed under XDG_DATA_HOME.
 */
#include "host/main_window.h"
#include "host/qt_services.h"
#include "platform/service_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

TEST(DesktopServices, TheWindowRegistersEightServicesOnceEachInTheirOrder) {
    ServiceRegistry registry;
    MainWindow window(registry);
    // names() must list all eight services, each once, in the order they were registered.
    EXPECT_EQ(registry.names(),
              (QStringList{u"vexo/file_drop"_s, u"vexo/window"_s, u"vexo/device_info"_s,
                           u"vexo/window_close"_s, u"vexo/package_info"_s, u"vexo/preferences"_s,
                           u"vexo/databases_path"_s, u"vexo/url_launcher"_s}));
    // Five of the eight services are also fetched by type and must be non-null; the other three
    // are checked only by name.
    for (auto* service : {static_cast<void*>(registry.get<FileDropService>()),
                          static_cast<void*>(registry.get<WindowService>()),
                          static_cast<void*>(registry.get<WindowCloseService>()),
                          static_cast<void*>(registry.get<PackageInfoService>()),
                          static_cast<void*>(registry.get<UrlLauncherService>())}) {
        EXPECT_NE(service, nullptr);
    }
}

TEST(DesktopServices, TheWindowIsFixedAt759By600AndAsksBeforeClosing) {
    ServiceRegistry registry;
    MainWindow window(registry);
    window.show();
    // The window must be exposed first, so the sizes checked are those of the shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(759, 600));
    EXPECT_EQ(window.minimumSize(), QSize(759, 600));
    EXPECT_EQ(window.maximumSize(), QSize(759, 600));
    // The resize has no effect because the minimum and maximum sizes are both 759 by 600.
    window.resize(900, 700);
    EXPECT_EQ(window.size(), QSize(759, 600));

    bool allow = false;
    int asked = 0;
    // The handler counts its calls and returns allow; false keeps the window open.
    registry.get<WindowCloseService>()->setCloseHandler([&] {
        ++asked;
        return allow;
    });
    window.close();
    EXPECT_TRUE(window.isVisible()) << "the application said no";
    allow = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    // The handler ran once for each close attempt.
    EXPECT_EQ(asked, 2);
}

TEST(DesktopServices, DroppedFilesArriveAsLocalPaths) {
    QtFileDropService drop;
    QMimeData text;
    text.setText(u"not a file"_s);
    EXPECT_FALSE(drop.holdsFiles(text));

    QMimeData files;
    // The https URL is left out; the local files, including one with a space in its name, come
    // back as plain paths in their order.
    files.setUrls({QUrl::fromLocalFile(u"/tmp/a b.txt"_s), QUrl(u"https://example.com/x"_s),
                   QUrl::fromLocalFile(u"/tmp/dir"_s)});
    EXPECT_TRUE(drop.holdsFiles(files));
    EXPECT_EQ(drop.droppedPaths(files), (QStringList{u"/tmp/a b.txt"_s, u"/tmp/dir"_s}));
}

TEST(DesktopServices, PackageVersionIsTheApplicationsVersion) {
    // The version is saved and restored so that other tests see the original.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(u"1.0.3"_s);
    EXPECT_EQ(QtPackageInfoService().version(), u"1.0.3"_s);
    QCoreApplication::setApplicationVersion(saved);
}

// The databases live in the application's data folder, which the first start has to create.
TEST(DesktopServices, DatabasesPathIsTheDataFolderCreatedOnDemand) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points at a data folder that does not exist yet, so the check below shows that
    // the service creates it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QString savedName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("VEXO"));

    QtDatabasesPathService service;
    const QString path = service.databasesPath();

    // Name and environment are restored before the checks, so the rest of the executable sees them
    // unchanged.
    QCoreApplication::setApplicationName(savedName);
    // A null value means the variable was unset, which is different from set to empty, so it is
    // unset again rather than set to empty.
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
    // The expected path is XDG_DATA_HOME followed by the application name.
    EXPECT_EQ(path, home.filePath(QStringLiteral("data/VEXO")));
    EXPECT_TRUE(QDir(path).exists());
}

}  // namespace
}  // namespace vexo
