#pragma once

#include "history/db_result.h"
#include "history/message.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vexo {

class MessageStore;

using InsertDone = std::function<void(const DbResult<qint64>&)>;
using RowsDone = std::function<void(const DbResult<QList<Row>>&)>;
using LatestDone = std::function<void(const DbResult<std::optional<Row>>&)>;
using DeleteDone = std::function<void(const DbResult<int>&)>;

// Carries results from the database worker to a receiver object on the caller's thread, as
// queued calls. Once closed it drops what still arrives, so a caller that is gone is never
// called.
class ReplyGate final {
  public:
    explicit ReplyGate(QObject* receiver) : receiver_(receiver) {}
    // Any thread.
    void post(std::function<void()> call);
    // On the receiver's thread, before the receiver goes away.
    void close();
    bool isOpen();

  private:
    std::mutex mutex_;
    QObject* receiver_;
};

// The one connection to a database file, owned by its own worker thread. Statements are run
// one after another in the order they were issued, the first of them after the open; each
// result goes back through the gate given with it. Inserts waiting together are committed in
// one transaction. Failures are written to the console and handed to the caller.
class DatabaseConnection final {
  public:
    explicit DatabaseConnection(QString path);
    // Runs what is still queued (failing it after a close), then ends the worker.
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // The open connection to path if there is one in the process, otherwise a new one.
    static std::shared_ptr<DatabaseConnection> openShared(const QString& path);

    const QString& path() const { return path_; }
    // True once close has been called; statements issued after it fail.
    bool isClosed() const { return closed_.load(); }

    void insert(ColumnValues values, std::shared_ptr<ReplyGate> gate, InsertDone done);
    void conversation(const QString& address, std::shared_ptr<ReplyGate> gate, RowsDone done);
    void latest(const QString& address, std::shared_ptr<ReplyGate> gate, LatestDone done);
    void deleteConversation(const QString& address, std::shared_ptr<ReplyGate> gate,
                            DeleteDone done);
    // Closes after the statements issued so far; does not wait.
    void close();

  private:
    struct Job {
        enum class Kind { insert, other, close } kind = Kind::other;
        ColumnValues values;
        InsertDone insertDone;
        // Runs a statement other than the insert (store is null when not open, unavailable says
        // why) and returns the call that delivers its result, or nothing when nobody waits.
        std::function<std::function<void()>(MessageStore* store, const QString& unavailable)> run;
        std::shared_ptr<ReplyGate> gate;
    };

    template <typename T>
    void post(const QString& what, std::function<DbResult<T>(MessageStore&)> statement,
              std::shared_ptr<ReplyGate> gate, std::function<void(const DbResult<T>&)> done);
    void enqueue(Job job);
    void work();
    void runInserts(std::deque<Job>& jobs);

    const QString path_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    // Worker thread only.
    std::unique_ptr<MessageStore> store_;
    QString notOpen_;
    std::thread thread_;
};

}  // namespace vexo
