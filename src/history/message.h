#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

namespace vexo {

// Column name to value, in the order the columns are written.
using ColumnValues = QList<QPair<QString, QString>>;

// One row of the message table as read back: every column in table order, each value as the
// engine holds it (NULL as an invalid QVariant, integers as qint64, text as QString).
struct Row final {
    QList<QPair<QString, QVariant>> columns;

    // The column's text; "" when the column is missing, NULL or holds anything but text, as rows
    // written by other programs may.
    QString text(QStringView name) const;
    // The row number, or -1 when the row has none.
    qint64 id() const;
};

// One stored message. An empty ipAddress marks a message this device sent, an empty destIP one
// it received.
struct Message final {
    QString sourceName;
    QString ipAddress;
    QString destIP;
    QString type;
    QString content;
    QString status;
    QString datetime;

    // The values of the message insert. The time is taken now, not from datetime: the stored time
    // is the time of the insert.
    ColumnValues toMapForInsert() const;

    static Message fromRow(const Row& row);

    friend bool operator==(const Message&, const Message&) = default;
};

// Local time as stored and shown: "y-M-d HH:mm:ss", e.g. 2024-3-7 09:05:03.
QString toTimeText(const QDateTime& time);
// The current local time as a time text.
QString currentTimeText();
// Local time as the phone service stamps relayed messages: "y-M-d H:m:s", e.g. 2024-3-7 9:5:3.
QString toShortTimeText(const QDateTime& time);
// Reads either form back as local time; nothing when the text is not a valid time.
std::optional<QDateTime> parseTimeText(const QString& text);

}  // namespace vexo
