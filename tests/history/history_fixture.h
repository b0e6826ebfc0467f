/*
 * Shared setup for the history tests: one process-wide QCoreApplication, a fresh temporary
 * databases directory per test, builders for sent and received messages, and helpers that make
 * chatDB's callback calls blocking by spinning the event loop until the callback fires.
 * HistoryTest also copies console lines into a list guarded by a mutex, and it hands out chatDB
 * handles that are already initialised on its directory.
 */
#pragma once

#include "app/console.h"
#include "history/chat_db.h"
#include "platform/databases_path_service.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace vexo {

// Lets gtest print every Message field in failure output instead of raw bytes.
inline void PrintTo(const Message& m, std::ostream* out) {
    *out << "{sourceName: " << m.sourceName.toStdString()
         << ", ipAddress: " << m.ipAddress.toStdString() << ", destIP: " << m.destIP.toStdString()
         << ", type: " << m.type.toStdString() << ", content: " << m.content.toStdString()
         << ", status: " << m.status.toStdString() << ", datetime: " << m.datetime.toStdString()
         << "}";
}

}  // namespace vexo

namespace vexo::testing {

using namespace Qt::StringLiterals;

// The one Qt application of the test executable; results of the database come through its loop.
inline void ensureQtApp() {
    // These are static because QCoreApplication needs argc and argv to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "history_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The application is never deleted, so it lasts for the whole test executable.
        new QCoreApplication(argc, argv);
    }
}

class FixedDatabasesPath final : public DatabasesPathService {
  public:
    QString directory;
    // Returns directory as set; SetUp fills it before any handle is opened.
    QString databasesPath() override { return directory; }
};

// Runs the sqlite3 command-line tool on file; the output without its trailing newline.
struct ToolResult {
    // Stays -1 unless the tool exits normally.
    int exitCode = -1;
    QString output;
};
ToolResult runSqliteTool(const QString& file, const QString& sql);
bool haveSqliteTool();

// A sent message has the peer in destIP and empty sourceName and ipAddress; datetime stays empty
// because the store stamps its own.
inline Message sentTo(const QString& peer, const QString& text, const QString& type = u"1"_s) {
    return Message{{}, {}, peer, type, text, u"0"_s, {}};
}

inline Message receivedFrom(const QString& peer, const QString& text, const QString& type = u"1"_s,
                            const QString& sourceName = {}) {
    // A received message has the peer in ipAddress and an empty destIP.
    return Message{sourceName, peer, {}, type, text, u"0"_s, {}};
}

// The messages of rows, without their times (the stored time is the time of the insert).
inline QList<Message> withoutTimes(const QList<Row>& rows) {
    QList<Message> out;
    for (const Row& row : rows) {
        Message message = Message::fromRow(row);
        message.datetime.clear();
        out << message;
    }
    return out;
}

// Issues one statement and runs the event loop until its result arrives (10 s at most).
template <typename T, typename Issue>
DbResult<T> await(Issue issue) {
    // The result lives in a shared_ptr, so the callback's copy stays valid even if it fires after
    // await has given up and returned.
    auto out = std::make_shared<std::optional<DbResult<T>>>();
    issue([out](const DbResult<T>& result) { *out = result; });
    const bool arrived = QTest::qWaitFor([&out] { return out->has_value(); }, 10000);
    EXPECT_TRUE(arrived) << "no result from the database";
    // On timeout the test has already failed non-fatally, and the caller gets a failure that reads
    // "no result".
    return out->value_or(DbResult<T>::failure(QStringLiteral("no result")));
}

inline DbResult<qint64> insertAndWait(chatDB& db, const Message& message) {
    // await hands its callback to this lambda, which passes it on as the callback type of the
    // call.
    return await<qint64>([&](InsertDone done) { db.insertMessage(message, done); });
}
inline DbResult<QList<Row>> conversationOf(chatDB& db, const QString& address) {
    return await<QList<Row>>([&](RowsDone done) { db.getConversation(address, done); });
}
inline DbResult<std::optional<Row>> latestOf(chatDB& db, const QString& address) {
    return await<std::optional<Row>>([&](LatestDone done) { db.getLatestMessage(address, done); });
}
inline DbResult<int> deleteAndWait(chatDB& db, const QString& address) {
    return await<int>([&](DeleteDone done) { db.deleteConversation(address, done); });
}

// A fresh databases directory per test, and the console lines written meanwhile.
class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        ASSERT_TRUE(dir_.isValid());
        paths_.directory = dir_.path();
        // Every console line written during the test is appended under the mutex.
        setConsoleTap([this](const QString& line) {
            QMutexLocker lock(&consoleMutex_);
            console_ << line;
        });
    }
    // The tap is removed so that later lines never reach a destroyed fixture.
    void TearDown() override { setConsoleTap({}); }

    QString dbFile() const { return dir_.filePath(QStringLiteral("chatdb.db")); }
    QStringList consoleLines() {
        QMutexLocker lock(&consoleMutex_);
        return console_;
    }
    void clearConsole() {
        QMutexLocker lock(&consoleMutex_);
        console_.clear();
    }
    std::unique_ptr<chatDB> openHandle() {
        // Every handle uses paths_, so two handles in one test open the same file.
        auto db = std::make_unique<chatDB>(&paths_);
        db->initDB();
        return db;
    }

    // QTemporaryDir removes the directory and the database with the fixture.
    QTemporaryDir dir_;
    FixedDatabasesPath paths_;
    QMutex consoleMutex_;
    QStringList console_;
};

}  // namespace vexo::testing
