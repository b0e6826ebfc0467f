#pragma once

#include "history/chat_db.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace vexo::testing {

// The conversation stored with address, read through a handle of the test's own.
inline QList<Message> storedMessages(DatabasesPathService* paths, const QString& address) {
    chatDB reader(paths);
    reader.initDB();
    std::optional<QList<Row>> rows;
    reader.getConversation(address, [&rows](const DbResult<QList<Row>>& r) {
        rows = r.value.value_or(QList<Row>{});
    });
    EXPECT_TRUE(QTest::qWaitFor([&rows] { return rows.has_value(); }, 10000));
    QList<Message> out;
    for (const Row& row : rows.value_or(QList<Row>{})) {
        out << Message::fromRow(row);
    }
    return out;
}

}  // namespace vexo::testing
