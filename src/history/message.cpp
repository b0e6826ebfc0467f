/*
 * Converts between Message and the column lists the store writes and reads, and formats and parses
 * the local-time text kept in the datetime column. Writes stamp the current time through a
 * per-thread cache; reads take the stored text back unchanged.
 */
#include "history/message.h"

#include <QRegularExpression>

namespace vexo {

// A missing column, or a value that is not a string, gives an empty string, so a reader cannot
// tell absent from empty.
QString Row::text(QStringView name) const {
    for (const auto& [column, value] : columns) {
        if (column == name) {
            return value.typeId() == QMetaType::QString ? value.toString() : QString();
        }
    }
    return QString();
}

// -1 when there is no id column or its value is not a 64-bit integer.
qint64 Row::id() const {
    for (const auto& [column, value] : columns) {
        if (column == u"id") {
            return value.typeId() == QMetaType::LongLong ? value.toLongLong() : -1;
        }
    }
    return -1;
}

// The datetime written is always the time of this call; the message's own datetime field is not
// used.
ColumnValues Message::toMapForInsert() const {
    return {
        {QStringLiteral("sourceName"), sourceName},
        {QStringLiteral("ipAddress"), ipAddress},
        {QStringLiteral("datetime"), currentTimeText()},
        {QStringLiteral("content"), content},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), status},
        {QStringLiteral("destIP"), destIP},
    };
}

Message Message::fromRow(const Row& row) {
    Message message;
    message.ipAddress = row.text(u"ipAddress");
    message.sourceName = row.text(u"sourceName");
    message.content = row.text(u"content");
    message.type = row.text(u"type");
    message.datetime = row.text(u"datetime");
    message.status = row.text(u"status");
    message.destIP = row.text(u"destIP");
    return message;
}

// Month and day are unpadded but the time is padded: month 3, day 5 at 9:07:02 gives "-3-5
// 09:07:02" after the year.
QString toTimeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%d-%d-%d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

// Nothing is padded, so the same moment ends in "9:7:2".
QString toShortTimeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%d-%d-%d %d:%d:%d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

QString currentTimeText() {
    // Converting to local time asks the system for its time zone each time, which costs more
    // than the insert that needs it; within one second the text cannot change.
    thread_local qint64 second = -1;
    // Each thread has its own cache, so no lock is needed, and the text is rebuilt only when the
    // second changes.
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = toTimeText(QDateTime::fromSecsSinceEpoch(now));
        second = now;
    }
    return text;
}

// One or two digits are accepted per part, so both formats above parse; out-of-range values such
// as month 13 fail QDate or QTime validity and give nothing.
std::optional<QDateTime> parseTimeText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    auto part = [&match](int i) { return match.capturedView(i).toInt(); };
    const QDate date(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::LocalTime);
}

}  // namespace vexo
