#pragma once

#include "app/app_context.h"
#include "history/history_fixture.h"
#include "platform/service_registry.h"
#include "support/console_capture.h"
#include "support/fake_services.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failures for the texts the screens deal in.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vexo {
inline void PrintTo(const DeviceInfo& d, std::ostream* out) {
    *out << "{" << d.deviceName.toStdString() << ", " << d.ipAddress.toStdString() << ", "
         << d.type.toStdString() << ", " << d.lastMessage.toStdString() << "}";
}
}  // namespace vexo

namespace vexo::testing {

// A context of its own for each test: an empty registry of peers, fake platform services and a
// databases directory that goes away with the test.
class ConversationFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths->directory = dir.path();
        registry.add<DatabasesPathService>(QStringLiteral("paths"), paths);
        registry.add<PackageInfoService>(QStringLiteral("package"), package);
        registry.add<UrlLauncherService>(QStringLiteral("urls"), urls);
        registry.add<FileDropService>(QStringLiteral("drops"), drops);
        previous = AppContext::install(&appContext);
        history = std::make_unique<chatDB>(paths.get());
        history->initDB();
    }
    void TearDown() override {
        history->closeDB();
        history.reset();
        AppContext::install(previous);
    }

    // An entry of the registry, as the device list hands it over.
    DeviceInfo& addPeer(const QString& name, const QString& address, const QString& type) {
        appContext.listDevices().append(DeviceInfo{name, address, type, QString()});
        return appContext.listDevices().last();
    }

    // The stored conversation with address, without the times.
    QList<Message> stored(const QString& address) {
        const DbResult<QList<Row>> rows = conversationOf(*history, address);
        EXPECT_TRUE(rows.ok()) << rows.error.toStdString();
        return rows.ok() ? withoutTimes(*rows.value) : QList<Message>();
    }

    QTemporaryDir dir;
    std::shared_ptr<FixedDatabasesPath> paths = std::make_shared<FixedDatabasesPath>();
    std::shared_ptr<FakePackageInfo> package = std::make_shared<FakePackageInfo>();
    std::shared_ptr<FakeUrlLauncher> urls = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeFileDrop> drops = std::make_shared<FakeFileDrop>();
    ServiceRegistry registry;
    AppContext appContext{registry};
    AppContext* previous = nullptr;
    std::unique_ptr<chatDB> history;  // the test's own handle on the same database
    ConsoleCapture console;
};

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace vexo::testing
