#include "history/message_store.h"

#include "app/console.h"
#include "history/statements.h"

#include <sqlite3.h>

namespace vexo {
namespace {

const QString kNotOpen = QStringLiteral("database is not open");

// How long a statement waits for a lock held by another program (a viewer, a backup) before it
// fails; this runs on the database worker, so waiting never stalls the window.
constexpr int kBusyTimeoutMs = 5000;

QVariant columnValue(sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, i));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, i)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, i));
            return QVariant(QByteArray(data, sqlite3_column_bytes(statement, i)));
        }
        default:
            return QVariant();
    }
}

}  // namespace

MessageStore::MessageStore(QString path) : path_(std::move(path)) {}

MessageStore::~MessageStore() {
    close();
}

QString MessageStore::lastError() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : kNotOpen;
}

bool MessageStore::exec(const char* sql, QString* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return true;
    }
    *error = message ? QString::fromUtf8(message) : lastError();
    sqlite3_free(message);
    return false;
}

std::optional<QString> MessageStore::firstValue(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::optional<QString> value;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return value;
}

bool MessageStore::open(QString* error) {
    close();
    if (path_.isEmpty()) {
        *error = QStringLiteral("no databases directory");
        return false;
    }
    const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_NOMUTEX,  // one thread only: the worker
                                   nullptr);
    if (rc != SQLITE_OK) {
        *error = db_ ? lastError() : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    auto fail = [this, error](QString why) {
        *error = std::move(why);
        close();
        return false;
    };
    // SQLite falls back to read-only on a file it cannot write; every insert would then fail
    // one by one, so the open fails instead.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        return fail(QStringLiteral("the file is read-only"));
    }
    auto userVersion = [this](int* version) {
        const std::optional<QString> value = firstValue("PRAGMA user_version");
        if (value) {
            *version = value->toInt();
        }
        return value.has_value();
    };
    int version = 0;
    // The first read of the header is where a damaged or foreign file shows.
    if (!userVersion(&version)) {
        return fail(lastError());
    }
    // WAL: a crash of the program never loses a committed row and never damages the file, and
    // commits need no flush to disk of their own. The switch needs the file to itself for a
    // moment; a file that another program is reading right now stays in its own journal mode,
    // fully usable, with every commit flushed, and is switched at a later open. Waiting for that
    // program here would only hold back every statement queued behind the open.
    sqlite3_busy_timeout(db_, 0);
    QString why;
    // The pragma answers with the mode in force afterwards, which is no error when the switch
    // could not be made.
    const std::optional<QString> mode = firstValue("PRAGMA journal_mode=WAL");
    if (mode && mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        if (!exec("PRAGMA synchronous=NORMAL", &why)) {
            return fail(why);
        }
    } else {
        console(QStringLiteral("database error: write-ahead log: ") +
                (mode ? QStringLiteral("journal mode stays ") + *mode : lastError()));
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (version == 0) {
        // Another copy of the program may be creating the file at the same moment; the version
        // is read again under the write lock so only one of them runs the create.
        bool ok = exec("BEGIN IMMEDIATE", &why) && userVersion(&version);
        if (ok && version == 0) {
            ok = exec(statements::kCreateTable, &why) && exec("PRAGMA user_version=1", &why);
        }
        ok = ok && exec("COMMIT", &why);
        if (!ok) {
            if (why.isEmpty()) {
                why = lastError();
            }
            QString ignored;
            if (!sqlite3_get_autocommit(db_)) {
                exec("ROLLBACK", &ignored);
            }
            return fail(why);
        }
    }
    // Only lookups get slower without the indexes; like the log, a file held by another program
    // gets them at a later open.
    sqlite3_busy_timeout(db_, 0);
    if (!exec(statements::kCreateIndexes, &why)) {
        console(QStringLiteral("database error: indexes: ") + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    const std::pair<const char*, sqlite3_stmt**> prepared[] = {
        {statements::kInsert, &insert_},
        {statements::kConversation, &conversation_},
        {statements::kLatest, &latest_},
        {statements::kDelete, &delete_},
    };
    for (const auto& [sql, statement] : prepared) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) !=
            SQLITE_OK) {
            return fail(lastError());
        }
    }
    for (int i = 1; i <= sqlite3_bind_parameter_count(insert_); ++i) {
        // Named ":column"; the name without its colon is the column.
        insertParameters_.insert(QString::fromUtf8(sqlite3_bind_parameter_name(insert_, i) + 1), i);
    }
    return true;
}

void MessageStore::close() {
    for (sqlite3_stmt** statement : {&insert_, &conversation_, &latest_, &delete_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    insertParameters_.clear();
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

DbResult<qint64> MessageStore::insertOne(const ColumnValues& values) {
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    for (const auto& [column, value] : values) {
        const int index = insertParameters_.value(column);
        if (index == 0) {
            return DbResult<qint64>::failure(QStringLiteral("no column ") + column);
        }
        const QByteArray text = value.toUtf8();
        if (sqlite3_bind_text(insert_, index, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            return DbResult<qint64>::failure(lastError());
        }
    }
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) {
        return DbResult<qint64>::failure(lastError());
    }
    return DbResult<qint64>::success(sqlite3_last_insert_rowid(db_));
}

std::vector<DbResult<qint64>> MessageStore::insert(const std::vector<ColumnValues>& rows) {
    std::vector<DbResult<qint64>> results;
    results.reserve(rows.size());
    if (!db_) {
        results.assign(rows.size(), DbResult<qint64>::failure(kNotOpen));
        return results;
    }
    QString why;
    if (rows.size() > 1 && exec("BEGIN", &why)) {
        bool ok = true;
        for (const ColumnValues& row : rows) {
            results.push_back(insertOne(row));
            if (!results.back().ok()) {
                ok = false;
                break;
            }
        }
        if (ok && exec("COMMIT", &why)) {
            return results;
        }
        if (!sqlite3_get_autocommit(db_)) {
            exec("ROLLBACK", &why);
        }
        results.clear();
    }
    // One row, or a batch that failed somewhere: each row on its own, so each gets its own
    // outcome and one bad row does not take the others with it.
    for (const ColumnValues& row : rows) {
        results.push_back(insertOne(row));
    }
    return results;
}

bool MessageStore::bindAddress(sqlite3_stmt* statement, const QString& address, QString* error) {
    sqlite3_reset(statement);
    const QByteArray text = address.toUtf8();
    if (sqlite3_bind_text(statement, 1, text.constData(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        *error = lastError();
        return false;
    }
    return true;
}

DbResult<QList<Row>> MessageStore::readRows(sqlite3_stmt* statement, int limit) {
    QList<Row> rows;
    const int count = sqlite3_column_count(statement);
    int rc = SQLITE_ROW;
    while (rows.size() < limit && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.columns.reserve(count);
        for (int i = 0; i < count; ++i) {
            row.columns.append(
                {QString::fromUtf8(sqlite3_column_name(statement, i)), columnValue(statement, i)});
        }
        rows.append(std::move(row));
    }
    const QString error = lastError();
    sqlite3_reset(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return DbResult<QList<Row>>::failure(error);
    }
    return DbResult<QList<Row>>::success(std::move(rows));
}

DbResult<QList<Row>> MessageStore::conversation(const QString& address) {
    QString why = kNotOpen;
    if (!db_ || !bindAddress(conversation_, address, &why)) {
        return DbResult<QList<Row>>::failure(why);
    }
    return readRows(conversation_, 100);
}

DbResult<std::optional<Row>> MessageStore::latest(const QString& address) {
    QString why = kNotOpen;
    if (!db_ || !bindAddress(latest_, address, &why)) {
        return DbResult<std::optional<Row>>::failure(why);
    }
    DbResult<QList<Row>> rows = readRows(latest_, 1);
    if (!rows.ok()) {
        return DbResult<std::optional<Row>>::failure(rows.error);
    }
    return DbResult<std::optional<Row>>::success(
        rows.value->isEmpty() ? std::nullopt : std::optional<Row>(rows.value->first()));
}

DbResult<int> MessageStore::deleteConversation(const QString& address) {
    QString why = kNotOpen;
    if (!db_ || !bindAddress(delete_, address, &why)) {
        return DbResult<int>::failure(why);
    }
    const int rc = sqlite3_step(delete_);
    const QString error = lastError();
    sqlite3_reset(delete_);
    if (rc != SQLITE_DONE) {
        return DbResult<int>::failure(error);
    }
    return DbResult<int>::success(sqlite3_changes(db_));
}

}  // namespace vexo
