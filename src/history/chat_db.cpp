#include "history/chat_db.h"

#include "app/app_context.h"
#include "app/console.h"
#include "platform/databases_path_service.h"
#include "platform/service_registry.h"

#include <QDir>

namespace vexo {

chatDB::chatDB() : chatDB(nullptr) {
    pathsFromContext_ = true;
}

chatDB::chatDB(DatabasesPathService* paths)
    : paths_(paths),
      receiver_(std::make_unique<QObject>()),
      gate_(std::make_shared<ReplyGate>(receiver_.get())) {}

chatDB::~chatDB() {
    // Results still on their way are dropped here; the receiver's own queued calls go with it.
    gate_->close();
}

void chatDB::initDB() {
    if (database && !database->isClosed()) {
        return;
    }
    DatabasesPathService* paths =
        pathsFromContext_ ? context().services().get<DatabasesPathService>() : paths_;
    const QString directory = paths ? paths->databasesPath() : QString();
    const QString path =
        directory.isEmpty() ? QString() : QDir(directory).filePath(QStringLiteral("chatdb.db"));
    // Even without a path there is a connection: its open fails and is logged, and the
    // statements issued on it fail in order like after any other failed open.
    database = DatabaseConnection::openShared(path);
}

void chatDB::closeDB() {
    if (database) {
        database->close();
    }
}

template <typename T>
bool chatDB::refuseUnopened(const char* what, const std::function<void(const DbResult<T>&)>& done) {
    if (database) {
        return false;
    }
    console(QStringLiteral("database error: ") + QLatin1String(what) +
            QStringLiteral(": database is not open"));
    if (done) {
        gate_->post([done] { done(DbResult<T>::failure(QStringLiteral("database is not open"))); });
    }
    return true;
}

void chatDB::insertMessage(const Message& message, InsertDone done) {
    if (!refuseUnopened("insert", done)) {
        database->insert(message.toMapForInsert(), gate_, std::move(done));
    }
}

void chatDB::getConversation(const QString& address, RowsDone done) {
    if (!refuseUnopened("conversation query", done)) {
        database->conversation(address, gate_, std::move(done));
    }
}

void chatDB::getLatestMessage(const QString& address, LatestDone done) {
    if (!refuseUnopened("latest-message query", done)) {
        database->latest(address, gate_, std::move(done));
    }
}

void chatDB::deleteConversation(const QString& address, DeleteDone done) {
    if (!refuseUnopened("conversation delete", done)) {
        database->deleteConversation(address, gate_, std::move(done));
    }
}

}  // namespace vexo
