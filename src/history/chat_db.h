#pragma once

#include "history/database_connection.h"
#include "history/message.h"

#include <QObject>

#include <memory>

namespace vexo {

class DatabasesPathService;

// One owner's handle to the chat history in "chatdb.db". Every handle in the process shares one
// connection; results come back as queued calls on the thread the handle was created on, in the
// order the statements were issued, and never after the handle is gone. Statements issued
// before the open has finished wait behind it; statements on a handle that was never opened, or
// whose connection failed to open or was closed, fail.
class chatDB final {
  public:
    // Takes the databases directory from the calling thread's context when it opens.
    chatDB();
    // Takes the databases directory from paths (a null service makes the open fail).
    explicit chatDB(DatabasesPathService* paths);
    ~chatDB();
    chatDB(const chatDB&) = delete;
    chatDB& operator=(const chatDB&) = delete;

    // Starts opening, or joins the connection already open in the process; returns at once.
    void initDB();
    // The shared connection; null until initDB.
    DatabaseConnection* getDataBase() const { return database.get(); }
    // Closes the shared connection for every handle, after the statements already issued.
    void closeDB();

    void insertMessage(const Message& message, InsertDone done = {});
    // The newest 100 messages exchanged with address, oldest first.
    void getConversation(const QString& address, RowsDone done);
    // The newest message exchanged with address, if any.
    void getLatestMessage(const QString& address, LatestDone done);
    void deleteConversation(const QString& address, DeleteDone done = {});

  private:
    // Fails a statement issued before initDB; true when it did.
    template <typename T>
    bool refuseUnopened(const char* what, const std::function<void(const DbResult<T>&)>& done);

    DatabasesPathService* paths_ = nullptr;
    bool pathsFromContext_ = false;
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<ReplyGate> gate_;
    std::shared_ptr<DatabaseConnection> database;
};

}  // namespace vexo
