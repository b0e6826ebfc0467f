/*
 * Checks Message's time-text helpers and its column mapping: both the padded and the short time
 * forms parse back to the same QDateTime, malformed text is rejected, toMapForInsert lists seven
 * columns and stamps the time of the call, and fromRow keeps only columns that hold text.
 */
#include "history/message.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

struct TimeCase {
    QDateTime time;
    const char* padded;
    const char* shortForm;
};

TEST(TimeText, BothFormsAndTheirReadBack) {
    // The padded form zero-pads hours, minutes and seconds but never month, day or year; the short
    // form pads nothing, so 09:05:03 becomes 9:5:3, and year 987 stays three digits.
    const TimeCase cases[] = {
        {QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3)), "2024-3-7 09:05:03", "2024-3-7 9:5:3"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "2024-12-31 23:59:59",
         "2024-12-31 23:59:59"},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)), "2025-1-1 00:00:00", "2025-1-1 0:0:0"},
        {QDateTime(QDate(987, 10, 10), QTime(10, 10, 10)), "987-10-10 10:10:10",
         "987-10-10 10:10:10"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.padded);
        EXPECT_EQ(toTimeText(c.time), QString::fromLatin1(c.padded));
        EXPECT_EQ(toShortTimeText(c.time), QString::fromLatin1(c.shortForm));
        EXPECT_EQ(parseTimeText(QString::fromLatin1(c.padded)), c.time);
        EXPECT_EQ(parseTimeText(QString::fromLatin1(c.shortForm)), c.time);
    }
}

TEST(TimeText, RejectsWhatNoInsertWrites) {
    // Rejected cases: empty text, month 13, February 30, hour 24, a T separator, missing seconds,
    // a leading space, and a non-ASCII character in the month.
    for (const char* text :
         {"", "2024-13-1 00:00:00", "2024-2-30 10:00:00", "2024-3-7 24:00:00", "2024-3-7T09:05:03",
          "2024-3-7 09:05", " 2024-3-7 09:05:03", "2024-\u0663-7 09:05:03"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTimeText(QString::fromUtf8(text)).has_value());
    }
}

TEST(Message, InsertMapHasTheSevenColumnsInOrderAndTheTimeOfTheCall) {
    const Message message{u"a.pdf"_s, u"10.0.0.1"_s, u"10.0.0.2"_s,         u"2"_s,
                          u"a.pdf"_s, u"0"_s,        u"1999-1-1 00:00:00"_s};
    // The stamp has whole seconds, so the lower bound is moved 999 ms earlier.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    const ColumnValues map = message.toMapForInsert();
    const QDateTime after = QDateTime::currentDateTime();

    // The map's order is not the struct's order, and datetime is copied from the map here because
    // it is checked on its own below.
    const ColumnValues expected = {
        {u"sourceName"_s, u"a.pdf"_s},
        {u"ipAddress"_s, u"10.0.0.1"_s},
        {u"datetime"_s, map.value(2).second},
        {u"content"_s, u"a.pdf"_s},
        {u"type"_s, u"2"_s},
        {u"status"_s, u"0"_s},
        {u"destIP"_s, u"10.0.0.2"_s},
    };
    EXPECT_EQ(map, expected);
    // The caller's 1999 datetime is replaced by the time of the call.
    const std::optional<QDateTime> stamped = parseTimeText(map.value(2).second);
    ASSERT_TRUE(stamped.has_value()) << map.value(2).second.toStdString();
    EXPECT_GE(*stamped, before);
    EXPECT_LE(*stamped, after);
}

TEST(Message, RowReadsBackTextColumnsOnlyAndIgnoresTheId) {
    Row row;
    // The values mix an integer, a null, a number, a blob and a double with text; fromRow must
    // keep only the values that are strings.
    row.columns = {
        {u"id"_s, QVariant(qint64(7))},
        {u"sourceName"_s, QVariant()},
        {u"ipAddress"_s, u"10.0.0.1"_s},
        {u"destIP"_s, QVariant(qint64(4))},
        {u"datetime"_s, u"2024-3-7 09:05:03"_s},
        {u"content"_s, QVariant(QByteArray("\xff"))},
        {u"type"_s, QVariant(2.5)},
        {u"status"_s, u"0"_s},
    };
    EXPECT_EQ(Message::fromRow(row),
              (Message{{}, u"10.0.0.1"_s, {}, {}, {}, u"0"_s, u"2024-3-7 09:05:03"_s}));
    EXPECT_EQ(row.id(), 7);
    // A row without an id column reports -1.
    EXPECT_EQ(Row{}.id(), -1);
}

}  // namespace
}  // namespace vexo
