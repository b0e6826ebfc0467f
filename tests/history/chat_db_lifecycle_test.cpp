#include "app/app_context.h"
#include "history/statements.h"
#include "history_fixture.h"
#include "platform/service_registry.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <atomic>

namespace vexo::testing {
namespace {

const QString kPeer = u"192.168.1.20"_s;

class ChatDbLifecycleTest : public HistoryTest {
  protected:
    // A file as a build without the indexes and the write-ahead log left it, holding one
    // received row.
    void writeVersionOneFile() {
        ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
        const ToolResult made = runSqliteTool(
            dbFile(),
            QString::fromLatin1(statements::kCreateTable) +
                u"; PRAGMA user_version=1;"
                "INSERT INTO message(sourceName,ipAddress,datetime,content,type,status,destIP)"
                " VALUES('','192.168.1.20','2020-1-2 03:04:05','old','1','0','');"_s);
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    }
};

TEST_F(ChatDbLifecycleTest, NewFileHasTheTableTextVersionOneWalAndTheTwoIndexes) {
    ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
    auto db = openHandle();
    ASSERT_TRUE(insertAndWait(*db, sentTo(kPeer, u"hi"_s)).ok());

    const ToolResult schema =
        runSqliteTool(dbFile(),
                      u"SELECT sql FROM sqlite_master WHERE name='message';"
                      "PRAGMA user_version; PRAGMA journal_mode;"
                      "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                      "ORDER BY name;"_s);
    ASSERT_EQ(schema.exitCode, 0) << schema.output.toStdString();
    EXPECT_EQ(schema.output.split(u'\n'),
              (QStringList{QString::fromLatin1(statements::kCreateTable), u"1"_s, u"wal"_s,
                           u"message_destIP"_s, u"message_ipAddress"_s}));
    EXPECT_EQ(QString::fromLatin1(statements::kCreateTable),
              u"CREATE TABLE message(id INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE,"
              "sourceName TEXT(2048), ipAddress TEXT(64), destIP TEXT(64),datetime TEXT, "
              "content TEXT, type TEXT, status TEXT)"_s);
}

// A file written by a build without the indexes: it is used as it is, keeps its rows and its
// table text, and gains the indexes.
TEST_F(ChatDbLifecycleTest, ExistingVersionOneFileKeepsItsRows) {
    ASSERT_NO_FATAL_FAILURE(writeVersionOneFile());

    auto db = openHandle();
    ASSERT_TRUE(insertAndWait(*db, sentTo(kPeer, u"new"_s)).ok());
    const auto rows = conversationOf(*db, kPeer);
    ASSERT_TRUE(rows.ok());
    QList<Message> expected{receivedFrom(kPeer, u"old"_s), sentTo(kPeer, u"new"_s)};
    EXPECT_EQ(withoutTimes(*rows.value), expected);
    EXPECT_EQ(rows.value->first().text(u"datetime"), u"2020-1-2 03:04:05"_s);

    // Closed and opened again, as at the next start of the program.
    db->closeDB();
    db.reset();
    auto again = openHandle();
    EXPECT_EQ(withoutTimes(*conversationOf(*again, kPeer).value), expected);

    const ToolResult schema =
        runSqliteTool(dbFile(),
                      u"SELECT sql FROM sqlite_master WHERE name='message'; PRAGMA user_version;"
                      "SELECT count(*) FROM sqlite_master WHERE name IN "
                      "('message_ipAddress','message_destIP');"_s);
    EXPECT_EQ(schema.output.split(u'\n'),
              (QStringList{QString::fromLatin1(statements::kCreateTable), u"1"_s, u"2"_s}));
}

// A file from a build without the write-ahead log, which another program is reading at the
// moment the history opens (a viewer in the middle of a read): the history is usable all the
// same, and the file gains the log and the indexes at a later start.
TEST_F(ChatDbLifecycleTest, FileAnotherProgramIsReadingOpensAllTheSame) {
    ASSERT_NO_FATAL_FAILURE(writeVersionOneFile());

    sqlite3* viewer = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().toUtf8().constData(), &viewer), SQLITE_OK);
    // Its read lock lasts until the transaction ends.
    ASSERT_EQ(
        sqlite3_exec(viewer, "BEGIN; SELECT count(*) FROM message;", nullptr, nullptr, nullptr),
        SQLITE_OK);

    auto db = openHandle();
    const auto rows = conversationOf(*db, kPeer);
    ASSERT_TRUE(rows.ok()) << rows.error.toStdString();
    EXPECT_EQ(withoutTimes(*rows.value), QList<Message>{receivedFrom(kPeer, u"old"_s)});

    ASSERT_EQ(sqlite3_exec(viewer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(viewer);
    EXPECT_TRUE(insertAndWait(*db, sentTo(kPeer, u"new"_s)).ok());

    // The next start of the program.
    db->closeDB();
    db.reset();
    auto again = openHandle();
    EXPECT_EQ(withoutTimes(*conversationOf(*again, kPeer).value),
              (QList<Message>{receivedFrom(kPeer, u"old"_s), sentTo(kPeer, u"new"_s)}));
    const ToolResult schema =
        runSqliteTool(dbFile(),
                      u"PRAGMA journal_mode; SELECT count(*) FROM sqlite_master WHERE name IN "
                      "('message_ipAddress','message_destIP');"_s);
    EXPECT_EQ(schema.output.split(u'\n'), (QStringList{u"wal"_s, u"2"_s}));
}

struct BadFileCase {
    const char* name;
    // Prepares the databases directory and returns the one to report.
    std::function<QString(const QString& dir)> prepare;
};

TEST_F(ChatDbLifecycleTest, UnusableFileFailsTheOpenAndEveryStatementButNothingElse) {
    const QByteArray garbage = QByteArray("this is no database file, just text. ").repeated(200);
    const BadFileCase cases[] = {
        {"directory under a regular file",
         [](const QString& dir) {
             QFile blocker(dir + u"/blocker"_s);
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return dir + u"/blocker/databases"_s;
         }},
        {"corrupt file",
         [&garbage](const QString& dir) {
             QFile file(dir + u"/chatdb.db"_s);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(garbage);
             return dir;
         }},
        {"no databases directory", [](const QString&) { return QString(); }},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FixedDatabasesPath paths;
        paths.directory = c.prepare(dir.path());
        chatDB db(&paths);
        db.initDB();

        EXPECT_FALSE(insertAndWait(db, sentTo(kPeer, u"hi"_s)).ok());
        EXPECT_FALSE(conversationOf(db, kPeer).ok());
        EXPECT_FALSE(latestOf(db, kPeer).ok());
        const auto removed = deleteAndWait(db, kPeer);
        EXPECT_FALSE(removed.ok());
        EXPECT_EQ(removed.error, u"database is not open"_s);
        EXPECT_EQ(consoleLines().filter(u"database open failed: "_s).size(), 1);
        EXPECT_EQ(consoleLines().filter(u"database error: "_s).size(), 4);
        clearConsole();
        db.closeDB();
    }
    // The damaged file is left as it was for whoever wants to rescue it.
    QTemporaryDir dir;
    cases[1].prepare(dir.path());
    FixedDatabasesPath paths;
    paths.directory = dir.path();
    {
        chatDB db(&paths);
        db.initDB();
        EXPECT_FALSE(insertAndWait(db, sentTo(kPeer, u"hi"_s)).ok());
        db.closeDB();
    }
    QFile file(dir.path() + u"/chatdb.db"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);

    // The program carries on: a usable file still works.
    auto db = openHandle();
    EXPECT_TRUE(insertAndWait(*db, sentTo(kPeer, u"hi"_s)).ok());
}

// Owners in the program build their handles without arguments; the directory then comes from
// the services registered for the calling thread's context.
TEST_F(ChatDbLifecycleTest, PlainHandleTakesTheDirectoryFromTheContextsServices) {
    ServiceRegistry services;
    auto paths = std::make_shared<FixedDatabasesPath>();
    paths->directory = dir_.path();
    services.add<DatabasesPathService>(u"vexo/databases_path"_s, paths);
    AppContext local(services);
    AppContext* const previous = AppContext::install(&local);

    chatDB db;
    db.initDB();
    const auto id = insertAndWait(db, sentTo(kPeer, u"hi"_s));
    AppContext::install(previous);
    ASSERT_TRUE(id.ok()) << id.error.toStdString();
    EXPECT_TRUE(QFile::exists(dbFile()));
}

TEST_F(ChatDbLifecycleTest, StatementBeforeInitFails) {
    chatDB db(&paths_);
    EXPECT_EQ(db.getDataBase(), nullptr);
    EXPECT_EQ(latestOf(db, kPeer).error, u"database is not open"_s);
}

// The home controller closes the shared connection while other owners still have statements on
// their way: those issued before the close finish, those after fail, nothing hangs or crashes.
TEST_F(ChatDbLifecycleTest, CloseFinishesWhatWasIssuedAndFailsWhatComesAfter) {
    auto home = openHandle();
    auto list = openHandle();
    int stored = 0;
    int failed = 0;
    QString lastError;
    auto count = [&](bool ok, const QString& error) {
        ok ? ++stored : ++failed;
        if (!ok) {
            lastError = error;
        }
    };
    constexpr int kBefore = 300;
    for (int i = 0; i < kBefore; ++i) {
        list->insertMessage(sentTo(kPeer, QString::number(i)),
                            [&](const DbResult<qint64>& r) { count(r.ok(), r.error); });
    }
    list->getConversation(kPeer, [&](const DbResult<QList<Row>>& r) { count(r.ok(), r.error); });
    home->closeDB();
    list->insertMessage(sentTo(kPeer, u"late"_s),
                        [&](const DbResult<qint64>& r) { count(r.ok(), r.error); });
    home->getLatestMessage(kPeer,
                           [&](const DbResult<std::optional<Row>>& r) { count(r.ok(), r.error); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored + failed == kBefore + 3; }, 20000));
    EXPECT_EQ(stored, kBefore + 1);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(lastError, u"database is closed"_s);

    // A later open (the next start of the program) opens the file anew and finds every row.
    list.reset();
    home.reset();
    auto next = openHandle();
    const auto latest = latestOf(*next, kPeer);
    ASSERT_TRUE(latest.ok() && latest.value->has_value());
    EXPECT_EQ((*latest.value)->text(u"content"), QString::number(kBefore - 1));
}

// A handle that goes away with results still on their way is never called back; the statements
// themselves still run.
TEST_F(ChatDbLifecycleTest, HandleDestroyedWithResultsPendingIsNotCalled) {
    auto keeper = openHandle();
    auto calls = std::make_shared<int>(0);
    {
        chatDB shortLived(&paths_);
        shortLived.initDB();
        for (int i = 0; i < 50; ++i) {
            shortLived.insertMessage(sentTo(kPeer, QString::number(i)),
                                     [calls](const DbResult<qint64>&) { ++*calls; });
        }
    }
    // Results arrive in the order issued, so once this one is here the others would have been.
    const auto rows = conversationOf(*keeper, kPeer);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value->size(), 50);
    EXPECT_EQ(*calls, 0);

    // An owner that ends its handle from inside a result hears nothing more from it, even for
    // rows that were committed together with that one.
    auto closing = openHandle();
    for (int i = 0; i < 50; ++i) {
        closing->insertMessage(sentTo(kPeer, QString::number(i)),
                               [calls, &closing](const DbResult<qint64>&) {
                                   ++*calls;
                                   closing.reset();
                               });
    }
    ASSERT_EQ(conversationOf(*keeper, kPeer).value->size(), 100);
    EXPECT_EQ(*calls, 1);
}

// Counts its copies that are destroyed on a thread other than the one that made it.
class ThreadProbe final {
  public:
    explicit ThreadProbe(std::shared_ptr<std::atomic<int>> elsewhere)
        : elsewhere_(std::move(elsewhere)) {}
    ThreadProbe(const ThreadProbe&) = default;
    ThreadProbe(ThreadProbe&&) noexcept = default;  // the moved-from copy counts for nothing
    ThreadProbe& operator=(const ThreadProbe&) = delete;
    ~ThreadProbe() {
        if (elsewhere_ && QThread::currentThread() != home_) {
            ++*elsewhere_;
        }
    }

  private:
    QThread* home_ = QThread::currentThread();
    std::shared_ptr<std::atomic<int>> elsewhere_;
};

// What a callback holds is let go on the owner's thread. An owner kept alive by its pending
// callbacks (say a screen state held by shared pointer) would otherwise be destroyed on the
// database thread whenever that thread happened to drop its copy last.
TEST_F(ChatDbLifecycleTest, CallbacksAreReleasedOnTheOwnersThread) {
    auto db = openHandle();
    auto elsewhere = std::make_shared<std::atomic<int>>(0);
    const ThreadProbe probe(elsewhere);
    int answered = 0;
    db->insertMessage(sentTo(kPeer, u"hi"_s),
                      [probe, &answered](const DbResult<qint64>&) { ++answered; });
    db->getConversation(kPeer, [probe, &answered](const DbResult<QList<Row>>&) { ++answered; });
    db->getLatestMessage(kPeer,
                         [probe, &answered](const DbResult<std::optional<Row>>&) { ++answered; });
    db->deleteConversation(kPeer, [probe, &answered](const DbResult<int>&) { ++answered; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 4; }, 10000));
    // Once a later result is here, the worker is done with those four statements.
    ASSERT_TRUE(latestOf(*db, kPeer).ok());
    EXPECT_EQ(elsewhere->load(), 0);
}

}  // namespace
}  // namespace vexo::testing
