/*
 * Exercises the chatDB message store through the fixture's blocking helpers and through its
 * callback API directly: rows are selected by exact peer address, capped at the newest hundred,
 * deleted per peer, and stamped with the time of the insert. Several tests go around the handle
 * with the sqlite3 tool on the same file to read raw ids, install a rejecting trigger, or write
 * NULL and blob values, and those tests fail up front when the tool is missing. Results arrive
 * through callbacks on the test thread, so tests that issue statements without waiting spin the
 * event loop with QTest::qWaitFor until every callback has reported.
 */
#include "history_fixture.h"

#include <QFile>
#include <QThread>

namespace vexo::testing {
namespace {

// kPeer and kOther differ only in the last digit, so any match looser than the exact address would
// mix their rows.
const QString kPeer = u"192.168.1.20"_s;
const QString kOther = u"192.168.1.21"_s;

using ChatDbTest = HistoryTest;

TEST_F(ChatDbTest, SentAndReceivedRowsBelongToTheirPeerOnly) {
    auto db = openHandle();
    const QList<Message> peerRows = {
        sentTo(kPeer, u"hi"_s),
        receivedFrom(kPeer, u"hello"_s),
        receivedFrom(kPeer, u"report.pdf"_s, u"2"_s, u"report.pdf"_s),
    };
    // kOther rows are inserted between the peerRows so that the address filter, not the order of
    // inserts, has to separate them.
    ASSERT_TRUE(insertAndWait(*db, peerRows[0]).ok());
    ASSERT_TRUE(insertAndWait(*db, sentTo(kOther, u"elsewhere"_s)).ok());
    ASSERT_TRUE(insertAndWait(*db, peerRows[1]).ok());
    ASSERT_TRUE(insertAndWait(*db, peerRows[2]).ok());
    ASSERT_TRUE(insertAndWait(*db, receivedFrom(kOther, u"from the other"_s)).ok());

    const auto rows = conversationOf(*db, kPeer);
    ASSERT_TRUE(rows.ok()) << rows.error.toStdString();
    // withoutTimes drops the store's own timestamps, and comparing the whole list also checks that
    // rows come back oldest first.
    EXPECT_EQ(withoutTimes(*rows.value), peerRows);

    const auto latest = latestOf(*db, kPeer);
    ASSERT_TRUE(latest.ok() && latest.value->has_value());
    // The latest kPeer row is peerRows[2] even though a kOther row was inserted after it.
    EXPECT_EQ(withoutTimes({**latest.value}), QList<Message>{peerRows[2]});

    // Addresses that only look alike select nothing: the match is on the exact text.
    for (const QString& address :
         {u"192.168.1.2"_s, u"192.168.1.200"_s, u" 192.168.1.20"_s, u"192.168.001.020"_s}) {
        SCOPED_TRACE(address.toStdString());
        // Each address is a prefix, an extension, a space-led or a zero-padded form of kPeer.
        const auto none = conversationOf(*db, address);
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(none.value->isEmpty());
        const auto noLatest = latestOf(*db, address);
        ASSERT_TRUE(noLatest.ok());
        EXPECT_FALSE(noLatest.value->has_value());
    }
}

TEST_F(ChatDbTest, LongConversationGivesTheNewestHundredOldestFirst) {
    auto db = openHandle();
    for (int i = 1; i <= 150; ++i) {
        const QString text = u"m%1"_s.arg(i);
        // Odd i stores a sent row and even i a received one, so both directions count toward the
        // cap; each step also adds a kOther row, which gives 300 rows with 150 for kPeer.
        db->insertMessage(i % 2 ? sentTo(kPeer, text) : receivedFrom(kPeer, text));
        db->insertMessage(sentTo(kOther, text));
    }
    const auto rows = conversationOf(*db, kPeer);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value->size(), 100);
    for (int i = 0; i < 100; ++i) {
        // The newest hundred of m1..m150 are m51..m150 in ascending order, so position i holds
        // m(51+i): i=0 gives m51 and i=99 gives m150.
        EXPECT_EQ(rows.value->at(i).text(u"content"), u"m%1"_s.arg(51 + i));
        if (i > 0) {
            // Strictly rising ids show that the hundred come back oldest first.
            EXPECT_LT(rows.value->at(i - 1).id(), rows.value->at(i).id());
        }
    }
    const auto latest = latestOf(*db, kPeer);
    ASSERT_TRUE(latest.ok() && latest.value->has_value());
    EXPECT_EQ((*latest.value)->text(u"content"), u"m150"_s);
    // The latest row is the same row as the last of the returned hundred.
    EXPECT_EQ((*latest.value)->id(), rows.value->last().id());
}

TEST_F(ChatDbTest, DeleteRemovesOnePeersRowsOnly) {
    auto db = openHandle();
    for (const Message& m : {sentTo(kPeer, u"a"_s), receivedFrom(kPeer, u"b"_s),
                             sentTo(kOther, u"c"_s), receivedFrom(kOther, u"d"_s)}) {
        db->insertMessage(m);
    }
    const auto removed = deleteAndWait(*db, kPeer);
    ASSERT_TRUE(removed.ok());
    // Two rows go: kPeer's sent and received rows, and none of kOther's.
    EXPECT_EQ(*removed.value, 2);
    EXPECT_TRUE(conversationOf(*db, kPeer).value->isEmpty());
    EXPECT_FALSE(latestOf(*db, kPeer).value->has_value());
    // kOther's rows survive unchanged and in insert order.
    EXPECT_EQ(withoutTimes(*conversationOf(*db, kOther).value),
              (QList<Message>{sentTo(kOther, u"c"_s), receivedFrom(kOther, u"d"_s)}));
}

TEST_F(ChatDbTest, StoredTimeIsTheTimeOfTheInsert) {
    auto db = openHandle();
    Message message = sentTo(kPeer, u"late"_s);
    // A datetime set by the caller must be replaced by the store.
    message.datetime = u"1999-1-1 00:00:00"_s;
    // The stored text has whole seconds, so a stamp truncated to the second can come up to just
    // under a second before the current instant; the window starts 999 ms early to allow for that.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    ASSERT_TRUE(insertAndWait(*db, message).ok());
    const QDateTime after = QDateTime::currentDateTime();
    const QString stored = Message::fromRow(conversationOf(*db, kPeer).value->value(0)).datetime;
    const std::optional<QDateTime> time = parseTimeText(stored);
    ASSERT_TRUE(time.has_value()) << stored.toStdString();
    // Formatting the parsed time again must give the same text, which holds only if the stored
    // text uses the padded form.
    EXPECT_EQ(stored, toTimeText(*time));  // the padded form
    EXPECT_GE(*time, before);
    EXPECT_LE(*time, after);
}

// Two owners issue statements right after starting the open, before it can have finished.
TEST_F(ChatDbTest, ResultsComeBackOnTheCallersThreadInTheOrderIssued) {
    auto home = openHandle();
    // Both handles are opened back to back, and statements are issued at once, without waiting for
    // the open.
    auto list = openHandle();
    EXPECT_NE(home->getDataBase(), nullptr);
    // Both handles report the same database pointer, and the order check below spans both of them.
    EXPECT_EQ(home->getDataBase(), list->getDataBase());

    QStringList order;
    QThread* const caller = QThread::currentThread();
    // note checks that each callback runs on the issuing thread and succeeded, then records its
    // name.
    auto note = [&](const QString& what, bool ok) {
        EXPECT_EQ(QThread::currentThread(), caller) << what.toStdString();
        EXPECT_TRUE(ok) << what.toStdString();
        order << what;
    };
    home->insertMessage(receivedFrom(kPeer, u"first"_s),
                        [&](const DbResult<qint64>& r) { note(u"insert first"_s, r.ok()); });
    list->getLatestMessage(kPeer, [&](const DbResult<std::optional<Row>>& r) {
        note(u"latest"_s, r.ok());
        // Issued after the first insert and before the second, the query must see exactly "first".
        ASSERT_TRUE(r.ok() && r.value->has_value());
        EXPECT_EQ((*r.value)->text(u"content"), u"first"_s);
    });
    home->insertMessage(sentTo(kPeer, u"second"_s),
                        [&](const DbResult<qint64>& r) { note(u"insert second"_s, r.ok()); });
    home->deleteConversation(kOther, [&](const DbResult<int>& r) { note(u"delete"_s, r.ok()); });
    list->getConversation(kPeer, [&](const DbResult<QList<Row>>& r) {
        note(u"conversation"_s, r.ok());
        ASSERT_TRUE(r.ok());
        // At this point kPeer holds "first" and "second"; the delete touched only kOther, and
        // "third" is issued later.
        EXPECT_EQ(r.value->size(), 2);
    });
    home->insertMessage(sentTo(kPeer, u"third"_s),
                        [&](const DbResult<qint64>& r) { note(u"insert third"_s, r.ok()); });
    // The callbacks capture locals by reference, so the test waits up to 10 s for all six before
    // returning.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 6; }, 10000));
    EXPECT_EQ(order, (QStringList{u"insert first"_s, u"latest"_s, u"insert second"_s, u"delete"_s,
                                  u"conversation"_s, u"insert third"_s}));
}

// Enough inserts queued at once to need several transactions: every row is stored once, in the
// order issued, and each caller gets its own row's id.
TEST_F(ChatDbTest, InsertsQueuedTogetherKeepTheirOrderAndIds) {
    ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
    auto db = openHandle();
    // 2500 inserts are queued at once, more than one transaction takes in this test's setup.
    constexpr int kCount = 2500;
    // Every slot starts at -1, so a failed or missing result shows up as -1.
    QList<qint64> ids(kCount, -1);
    int answered = 0;
    for (int i = 0; i < kCount; ++i) {
        // i is captured by value, so each callback fills its own slot.
        db->insertMessage(sentTo(kPeer, QString::number(i)), [&, i](const DbResult<qint64>& r) {
            ids[i] = r.value.value_or(-1);
            ++answered;
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == kCount; }, 30000));
    const ToolResult stored =
        runSqliteTool(dbFile(), u"SELECT id || ' ' || content FROM message ORDER BY id"_s);
    ASSERT_EQ(stored.exitCode, 0) << stored.output.toStdString();
    const QStringList lines = stored.output.split(u'\n');
    // Exactly kCount lines means no row was lost or stored twice.
    ASSERT_EQ(lines.size(), kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(lines[i], u"%1 %2"_s.arg(ids[i]).arg(i)) << "row " << i;
        if (i > 0) {
            ASSERT_LT(ids[i - 1], ids[i]);
        }
    }
}

// A row that another program's trigger rejects fails on its own; the rows queued with it are
// still stored.
TEST_F(ChatDbTest, ARejectedRowDoesNotTakeItsBatchWithIt) {
    ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
    auto db = openHandle();
    // This first insert makes sure the message table exists on disk before sqlite3 attaches a
    // trigger to it.
    ASSERT_TRUE(insertAndWait(*db, sentTo(kPeer, u"before"_s)).ok());
    // The trigger aborts any insert whose content is exactly 'bad', with the message 'rejected'.
    const ToolResult trigger =
        runSqliteTool(dbFile(),
                      u"CREATE TRIGGER reject BEFORE INSERT ON message WHEN NEW.content='bad' "
                      "BEGIN SELECT RAISE(ABORT, 'rejected'); END;"_s);
    ASSERT_EQ(trigger.exitCode, 0) << trigger.output.toStdString();

    QList<bool> outcomes;
    QString error;
    // The three inserts are queued without waiting, so they are handled together.
    for (const QString& text : {u"one"_s, u"bad"_s, u"two"_s}) {
        db->insertMessage(sentTo(kPeer, text), [&](const DbResult<qint64>& r) {
            outcomes << r.ok();
            if (!r.ok()) {
                error = r.error;
            }
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, 10000));
    // Only the middle insert fails.
    EXPECT_EQ(outcomes, (QList<bool>{true, false, true}));
    EXPECT_TRUE(error.contains(u"rejected"_s)) << error.toStdString();
    // The failure also reaches the console as "database error: insert: " followed by the same
    // error text, caught by the fixture's console tap.
    EXPECT_TRUE(consoleLines().contains(u"database error: insert: "_s + error));
    EXPECT_EQ(withoutTimes(*conversationOf(*db, kPeer).value),
              (QList<Message>{sentTo(kPeer, u"before"_s), sentTo(kPeer, u"one"_s),
                              sentTo(kPeer, u"two"_s)}));
}

// Text columns hold numbers as text, so NULL and blobs are what other programs can leave there.
TEST_F(ChatDbTest, NullAndNonTextColumnsReadBackAsEmptyText) {
    ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
    auto db = openHandle();
    // The handle creates the table before the tool writes to it.
    ASSERT_TRUE(insertAndWait(*db, sentTo(kOther, u"x"_s)).ok());
    // sourceName, destIP and type are written as NULL, and datetime, content and status as blobs;
    // only ipAddress is text.
    const ToolResult written = runSqliteTool(
        dbFile(),
        u"INSERT INTO message(sourceName,ipAddress,destIP,datetime,content,type,status) "
        "VALUES(NULL,'10.0.0.9',NULL,x'3432',x'00ff',NULL,x'')"_s);
    ASSERT_EQ(written.exitCode, 0) << written.output.toStdString();

    // Only ipAddress survives, and every other field reads back empty.
    const Message expected{{}, u"10.0.0.9"_s, {}, {}, {}, {}, {}};
    const auto rows = conversationOf(*db, u"10.0.0.9"_s);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value->size(), 1);
    EXPECT_EQ(Message::fromRow(rows.value->first()), expected);
    const auto latest = latestOf(*db, u"10.0.0.9"_s);
    ASSERT_TRUE(latest.ok() && latest.value->has_value());
    // The latest-row query converts values in the same way as the conversation query.
    EXPECT_EQ(Message::fromRow(**latest.value), expected);
}

}  // namespace
}  // namespace vexo::testing
