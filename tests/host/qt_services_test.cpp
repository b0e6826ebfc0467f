#include "host/qt_services.h"
#include "platform/databases_path_service.h"
#include "platform/service_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(DesktopServices, RegisteredOnceEachInTheirOrder) {
    ServiceRegistry registry;
    registerDesktopServices(registry);
    EXPECT_EQ(registry.names(),
              (QStringList{QStringLiteral("vexo/device_info"), QStringLiteral("vexo/preferences"),
                           QStringLiteral("vexo/databases_path")}));
    EXPECT_NE(registry.get<DatabasesPathService>(), nullptr);
}

// The databases live in the application's data folder, which the first start has to create.
TEST(DesktopServices, DatabasesPathIsTheDataFolderCreatedOnDemand) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QString savedName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("VEXO"));

    QtDatabasesPathService service;
    const QString path = service.databasesPath();

    QCoreApplication::setApplicationName(savedName);
    if (saved.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", saved);
    }
    EXPECT_EQ(path, home.filePath(QStringLiteral("data/VEXO")));
    EXPECT_TRUE(QDir(path).exists());
}

}  // namespace
}  // namespace vexo
