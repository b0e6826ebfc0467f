/*
 * Runs each database file's statements on a worker thread of its own and sends their results back
 * through reply gates. Callers reach a connection through openShared, which keeps one live
 * connection per absolute path. The statement methods wrap their work in Jobs and append them to
 * the queue under the mutex. The worker takes the whole queue, runs it in order and gathers
 * consecutive inserts into batches. Each result becomes a call posted through its job's ReplyGate,
 * which queues it on the receiver's thread or drops it once the gate is closed. The store is
 * opened, used and released only on the worker thread.
 */
#include "history/database_connection.h"

#include "app/console.h"
#include "history/message_store.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <vector>

namespace vexo {
namespace {

// Bounds how long the first caller of a long queue of inserts waits for its answer.
constexpr size_t kMaxInsertsPerTransaction = 1000;

// Guards g_shared. The map holds weak pointers, so it never keeps a connection alive, and an entry
// whose connection is gone is replaced on the next openShared for that path.
std::mutex g_sharedMutex;
std::map<QString, std::weak_ptr<DatabaseConnection>> g_shared;

void logFailure(const QString& what, const QString& error) {
    console(QStringLiteral("database error: ") + what + QStringLiteral(": ") + error);
}

}  // namespace

void ReplyGate::post(std::function<void()> call) {
    // The lock is held across the queueing, so once close has returned no further call can be
    // queued for the receiver.
    std::lock_guard lock(mutex_);
    if (receiver_) {
        QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
    }
}

void ReplyGate::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

bool ReplyGate::isOpen() {
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

DatabaseConnection::DatabaseConnection(QString path) : path_(std::move(path)) {
    // The worker opens the store itself, so constructing a connection never waits for the file.
    thread_ = std::thread([this] { work(); });
}

DatabaseConnection::~DatabaseConnection() {
    {
        std::lock_guard lock(mutex_);
        // The worker leaves its loop only when the queue is empty, so jobs already queued still
        // run before join returns.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::shared_ptr<DatabaseConnection> DatabaseConnection::openShared(const QString& path) {
    // The key is the cleaned absolute path, so relative and absolute spellings of one file share a
    // connection; an empty path is kept as its own key.
    const QString key = path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::lock_guard lock(g_sharedMutex);
    std::weak_ptr<DatabaseConnection>& entry = g_shared[key];
    // A closed connection is not reused: its entry is overwritten with a new one, while holders of
    // the old one keep it until they let go.
    if (auto existing = entry.lock(); existing && !existing->isClosed()) {
        return existing;
    }
    auto connection = std::make_shared<DatabaseConnection>(path);
    entry = connection;
    return connection;
}

void DatabaseConnection::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

template <typename T>
void DatabaseConnection::post(const QString& what,
                              std::function<DbResult<T>(MessageStore&)> statement,
                              std::shared_ptr<ReplyGate> gate,
                              std::function<void(const DbResult<T>&)> done) {
    Job job;
    job.gate = std::move(gate);
    job.run = [what, statement = std::move(statement), done = std::move(done)](
                  MessageStore* store,
                  const QString& unavailable) mutable -> std::function<void()> {
        // Without a store the statement is not run, and the failure carries notOpen_, which tells
        // a failed open apart from an earlier close.
        DbResult<T> result = store ? statement(*store) : DbResult<T>::failure(unavailable);
        if (!result.ok()) {
            logFailure(what, result.error);
        }
        if (!done) {
            return {};
        }
        // Handed on, not copied: a copy left here would let go of what the callback holds on
        // this thread, possibly last, racing the caller's thread that runs it.
        return [done = std::move(done), result = std::move(result)] { done(result); };
    };
    enqueue(std::move(job));
}

void DatabaseConnection::insert(ColumnValues values, std::shared_ptr<ReplyGate> gate,
                                InsertDone done) {
    Job job;
    job.kind = Job::Kind::insert;
    job.values = std::move(values);
    job.insertDone = std::move(done);
    job.gate = std::move(gate);
    enqueue(std::move(job));
}

void DatabaseConnection::conversation(const QString& address, std::shared_ptr<ReplyGate> gate,
                                      RowsDone done) {
    post<QList<Row>>(
        QStringLiteral("conversation query"),
        [address](MessageStore& store) { return store.conversation(address); }, std::move(gate),
        std::move(done));
}

void DatabaseConnection::latest(const QString& address, std::shared_ptr<ReplyGate> gate,
                                LatestDone done) {
    post<std::optional<Row>>(
        QStringLiteral("latest-message query"),
        [address](MessageStore& store) { return store.latest(address); }, std::move(gate),
        std::move(done));
}

void DatabaseConnection::deleteConversation(const QString& address, std::shared_ptr<ReplyGate> gate,
                                            DeleteDone done) {
    post<int>(
        QStringLiteral("conversation delete"),
        [address](MessageStore& store) { return store.deleteConversation(address); },
        std::move(gate), std::move(done));
}

void DatabaseConnection::close() {
    // exchange turns a second close into a no-op, so at most one close job is queued; isClosed is
    // true from here on, before the worker reaches that job.
    if (closed_.exchange(true)) {
        return;
    }
    Job job;
    job.kind = Job::Kind::close;
    enqueue(std::move(job));
}

void DatabaseConnection::work() {
    store_ = std::make_unique<MessageStore>(path_);
    QString error;
    // After a failed open the worker keeps running, so every later statement fails in order with
    // this reason instead of waiting.
    if (!store_->open(&error)) {
        console(QStringLiteral("database open failed: ") +
                (path_.isEmpty() ? error : path_ + QStringLiteral(": ") + error));
        store_.reset();
        notOpen_ = QStringLiteral("database is not open");
    }
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) {
                break;
            }
            // Taking the whole queue under one lock lets callers go on enqueueing while this batch
            // runs unlocked.
            jobs.swap(queue_);
        }
        while (!jobs.empty()) {
            // runInserts removes the run of leading inserts itself, so nothing is popped here.
            if (jobs.front().kind == Job::Kind::insert) {
                runInserts(jobs);
                continue;
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            if (job.kind == Job::Kind::close) {
                // From here every job, in this batch or a later one, sees a null store and fails
                // with the closed reason.
                store_.reset();
                notOpen_ = QStringLiteral("database is closed");
            } else if (std::function<void()> call = job.run(store_.get(), notOpen_);
                       call && job.gate) {
                job.gate->post(std::move(call));
            }
        }
    }
    store_.reset();
}

void DatabaseConnection::runInserts(std::deque<Job>& jobs) {
    std::vector<Job> batch;
    std::vector<ColumnValues> rows;
    // Only consecutive inserts are taken, up to the limit, so a query queued between inserts sees
    // the rows issued before it; 2500 waiting inserts give batches of 1000, 1000 and 500.
    while (!jobs.empty() && jobs.front().kind == Job::Kind::insert &&
           batch.size() < kMaxInsertsPerTransaction) {
        rows.push_back(std::move(jobs.front().values));
        batch.push_back(std::move(jobs.front()));
        jobs.pop_front();
    }
    const std::vector<DbResult<qint64>> results =
        store_ ? store_->insert(rows)
               : std::vector<DbResult<qint64>>(rows.size(), DbResult<qint64>::failure(notOpen_));
    // One queued call per run of rows from the same handle rather than one per row: a waking
    // of the caller's thread costs more than the insert itself.
    std::shared_ptr<ReplyGate> gate;
    std::vector<std::function<void()>> calls;
    auto flush = [&gate, &calls] {
        if (gate && !calls.empty()) {
            gate->post([gate, calls = std::move(calls)] {
                for (const auto& call : calls) {
                    // A callback may have ended its own handle; the rest is then dropped.
                    if (!gate->isOpen()) {
                        return;
                    }
                    call();
                }
            });
        }
        // The moved-from vector is cleared so the next run starts from a known empty state.
        calls.clear();
    };
    for (size_t i = 0; i < batch.size(); ++i) {
        const DbResult<qint64>& result = results[i];
        if (!result.ok()) {
            logFailure(QStringLiteral("insert"), result.error);
        }
        // Rows without a callback or gate are still inserted and logged but add no call, and they
        // do not break a run of the same gate.
        if (!batch[i].insertDone || !batch[i].gate) {
            continue;
        }
        // A change of gate ends a run: gates A, A, B, A give three posted calls holding two, one
        // and one results.
        if (batch[i].gate != gate) {
            flush();
            gate = batch[i].gate;
        }
        calls.push_back([done = std::move(batch[i].insertDone), result] { done(result); });
    }
    flush();
}

}  // namespace vexo
