#pragma once

#include "history/db_result.h"
#include "history/message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vexo {

// The message table in one SQLite file, on one connection. Not thread-safe: it belongs to the
// database worker, which is the only thread that touches it.
class MessageStore final {
  public:
    explicit MessageStore(QString path);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // Opens or creates the file, brings it to schema version 1 and prepares the statements.
    // On failure the store stays closed and error says why.
    bool open(QString* error);
    bool isOpen() const { return db_ != nullptr; }
    void close();

    // Writes the rows in order, all in one transaction when there are several; each row gets
    // its own id or its own failure.
    std::vector<DbResult<qint64>> insert(const std::vector<ColumnValues>& rows);
    DbResult<QList<Row>> conversation(const QString& address);
    DbResult<std::optional<Row>> latest(const QString& address);
    DbResult<int> deleteConversation(const QString& address);

  private:
    bool exec(const char* sql, QString* error);
    // The first column of the statement's first row as text; none when the statement fails.
    std::optional<QString> firstValue(const char* sql);
    QString lastError() const;
    DbResult<qint64> insertOne(const ColumnValues& values);
    bool bindAddress(sqlite3_stmt* statement, const QString& address, QString* error);
    DbResult<QList<Row>> readRows(sqlite3_stmt* statement, int limit);

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    QHash<QString, int> insertParameters_;  // column name to parameter number
    sqlite3_stmt* conversation_ = nullptr;
    sqlite3_stmt* latest_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

}  // namespace vexo
