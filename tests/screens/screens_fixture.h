#pragma once

#include "app/app_context.h"
#include "history/chat_db.h"
#include "platform/service_registry.h"
#include "support/console_capture.h"
#include "support/fake_services.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vexo::testing {

using namespace Qt::StringLiterals;

// A context of its own per test: fresh registry of peers and screen handles, preferences in
// memory and the chat history in a temporary directory.
class ScreensTest : public ::testing::Test {
  protected:
    ScreensTest() : context_(registry_) {
        registry_.add<PreferencesService>(u"vexo/preferences"_s, prefs_);
        registry_.add<DatabasesPathService>(u"vexo/databases_path"_s, paths_);
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        paths_->directory = dir_.path();
        previous_ = AppContext::install(&context_);
    }
    void TearDown() override { AppContext::install(previous_); }

    // Stores message and waits until it is in the database.
    void store(const Message& message) {
        if (!seeder_) {
            seeder_ = std::make_unique<chatDB>(paths_.get());
            seeder_->initDB();
        }
        std::optional<bool> stored;
        seeder_->insertMessage(message, [&stored](const DbResult<qint64>& r) { stored = r.ok(); });
        ASSERT_TRUE(QTest::qWaitFor([&stored] { return stored.has_value(); }, 10000));
        ASSERT_TRUE(*stored);
    }

    ServiceRegistry registry_;
    std::shared_ptr<FakePreferences> prefs_ = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeDatabasesPath> paths_ = std::make_shared<FakeDatabasesPath>();
    AppContext context_;
    QTemporaryDir dir_;
    ConsoleCapture console_;

  private:
    AppContext* previous_ = nullptr;
    std::unique_ptr<chatDB> seeder_;
};

inline DeviceInfo peer(const QString& name, const QString& address, const QString& type = u"05"_s) {
    return DeviceInfo{name, address, type, {}};
}

inline Message sentTo(const QString& address, const QString& content,
                      const QString& type = u"1"_s) {
    return Message{{}, {}, address, type, content, u"0"_s, {}};
}

inline Message receivedFrom(const QString& address, const QString& content,
                            const QString& type = u"1"_s) {
    return Message{{}, address, {}, type, content, u"0"_s, {}};
}

// Types text into widget key by key, one user-visible character per key, as a keyboard or an
// input method would deliver it.
inline void typeText(QWidget* widget, const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(start, end - start),
                            Qt::NoModifier);
        start = end;
    }
}

}  // namespace vexo::testing
