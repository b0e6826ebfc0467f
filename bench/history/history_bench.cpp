// Measures the chat history on a large file: the peer lookups with and without the address
// indexes, and queued inserts against one transaction per row. Every stage is bounded in time;
// the baselines that would take minutes are sampled and projected.
//
//   history_bench [--rows N] [--peers N] [--budget SECONDS] [--dir DIRECTORY]
#include "history/chat_db.h"
#include "history/message_store.h"
#include "history/statements.h"
#include "history_data.h"
#include "platform/databases_path_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace vexo::bench {
namespace {

// Answers databasesPath() with the directory it was built with; each chatDB below is handed one of
// these for its own subdirectory of the work area.
class DirectoryPath final : public DatabasesPathService {
  public:
    explicit DirectoryPath(QString directory) : directory_(std::move(directory)) {}
    QString databasesPath() override { return directory_; }

  private:
    QString directory_;
};

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs the event loop until done() holds; gives up (and ends the program) after a minute.
void runUntil(const std::function<bool()>& done) {
    // WaitForMoreEvents with a 100 ms cap means the one-minute check still runs when no callback
    // arrives.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "no answer from the database within a minute\n");
            std::exit(1);
        }
    }
}

// A plain connection to a copy of the file, for the baselines.
class RawFile final {
  public:
    RawFile(const QString& file, int flags) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
            fail("open");
        }
    }
    // Finalizing a null statement is a no-op in SQLite, so this is fine when prepare was never
    // called.
    ~RawFile() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }
    void prepare(const char* sql) {
        // One statement per connection: preparing a new one finalizes the last, so each baseline
        // replaces the previous baseline's statement.
        sqlite3_finalize(statement_);
        if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }
    // Runs the prepared statement with the given texts bound; returns the rows and the first
    // column of the first row (-1 without rows).
    std::pair<int, qint64> run(std::initializer_list<QByteArray> values) {
        // Reset before binding so a statement stepped to the end can be run again. Values bind to
        // parameters 1, 2, … in list order. SQLITE_TRANSIENT makes SQLite copy the bytes.
        sqlite3_reset(statement_);
        int index = 1;
        for (const QByteArray& value : values) {
            sqlite3_bind_text(statement_, index++, value.constData(), int(value.size()),
                              SQLITE_TRANSIENT);
        }
        int rows = 0;
        qint64 first = -1;
        int rc;
        // Every row is stepped through and counted, but only the first row's first column is kept;
        // a 100-row conversation gives {100, first row's column}.
        while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
            if (rows++ == 0) {
                first = sqlite3_column_int64(statement_, 0);
            }
        }
        if (rc != SQLITE_DONE) {
            fail("step");
        }
        return {rows, first};
    }

  private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db_));
        std::exit(1);
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

struct Sampled {
    int done = 0;
    double perCall = 0;  // seconds
};

// Calls run(i) for i = 0, 1, ... until count calls or the budget is spent (at least one call).
Sampled sample(int count, double budget, const std::function<void(int)>& run) {
    QElapsedTimer timer;
    timer.start();
    Sampled s;
    // The done == 0 test forces one call even with the budget spent, so perCall never divides by
    // zero. Example: 10 s budget at 0.3 s per call stops after 34 calls, since 33 calls take 9.9
    // s.
    while (s.done < count && (s.done == 0 || seconds(timer) < budget)) {
        run(s.done++);
    }
    s.perCall = seconds(timer) / s.done;
    return s;
}

Message benchMessage(int i, const QString& peer) {
    Message m;
    // Only destIP is set, like a sent row in the generated history. The index in the content makes
    // every row differ.
    m.destIP = peer;
    m.type = QStringLiteral("1");
    m.status = QStringLiteral("0");
    m.content = QStringLiteral("queued message %1 lorem ipsum dolor sit amet").arg(i);
    return m;
}

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HistoryShape shape;
    double budget = 10;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    // Arguments are read as flag and value pairs; unknown flags are skipped with their value, and
    // a trailing flag with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--rows") {
            shape.rows = args[i + 1].toInt();
        } else if (args[i] == u"--peers") {
            shape.peers = args[i + 1].toInt();
        } else if (args[i] == u"--budget") {
            budget = args[i + 1].toDouble();
        } else if (args[i] == u"--dir") {
            base = args[i + 1];
        }
    }
    // QTemporaryDir removes the directory and every file below it when it goes out of scope.
    QTemporaryDir work(base + QStringLiteral("/vexo-history-bench-XXXXXX"));
    if (!work.isValid() || shape.rows < shape.peers || shape.peers < 2 || budget <= 0) {
        std::fprintf(stderr,
                     "usage: history_bench [--rows N] [--peers N] [--budget S] [--dir D]\n");
        return 2;
    }
    // plain keeps the file without indexes for the raw baselines. indexed is copied at 475, before
    // chatDB opens it, so the index build at first open is what gets timed.
    QDir(work.path()).mkpath(QStringLiteral("plain"));
    QDir(work.path()).mkpath(QStringLiteral("indexed"));
    const QString plainFile = work.filePath(QStringLiteral("plain/chatdb.db"));
    const QString indexedFile = work.filePath(QStringLiteral("indexed/chatdb.db"));

    const BuiltHistory history = buildHistoryFile(plainFile, shape);
    const QString busy = history.peers[0];
    std::printf("history: %d rows, %d peers; busy peer %s with %d rows; built in %.1f s, %.0f MB\n",
                shape.rows, shape.peers, qPrintable(busy), history.busyRows, history.seconds,
                double(QFileInfo(plainFile).size()) / 1e6);
    QFile::copy(plainFile, indexedFile);

    // The first open of an existing file adds the indexes; the first result waits behind it.
    DirectoryPath indexedDir(work.filePath(QStringLiteral("indexed")));
    chatDB db(&indexedDir);
    QElapsedTimer timer;
    timer.start();
    db.initDB();
    bool opened = false;
    // No generated peer has this address (all are 10.x.y.z). The answer only marks that the open
    // and index build ahead of it are done.
    db.getLatestMessage(QStringLiteral("0.0.0.0"), [&](const DbResult<std::optional<Row>>& r) {
        if (!r.ok()) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(r.error));
            std::exit(1);
        }
        opened = true;
    });
    runUntil([&] { return opened; });
    std::printf("first open of the file, building both indexes: %.2f s\n", seconds(timer));

    // Latest message of every peer, all queued at once as the device list does.
    std::vector<qint64> latestIds(size_t(shape.peers), -1);
    // The 1e9 start loses to any real time, so the minimum over three rounds is kept.
    double indexedPass = 1e9;
    for (int round = 0; round < 3; ++round) {
        int answered = 0;
        timer.restart();
        for (int p = 0; p < shape.peers; ++p) {
            // p is captured by value because answers arrive after the loop has moved on. A failed
            // or empty answer records -1.
            db.getLatestMessage(history.peers[p], [&, p](const DbResult<std::optional<Row>>& r) {
                latestIds[size_t(p)] = r.ok() && r.value->has_value() ? (*r.value)->id() : -1;
                ++answered;
            });
        }
        runUntil([&] { return answered == shape.peers; });
        indexedPass = std::min(indexedPass, seconds(timer));
    }
    std::printf(
        "\nlatest-message pass over %d peers, indexes, queued through chatDB: %.2f ms "
        "(best of 3)\n",
        shape.peers, indexedPass * 1e3);

    std::vector<int> order(size_t(shape.peers));
    for (int p = 0; p < shape.peers; ++p) {
        order[size_t(p)] = p;
    }
    // Fixed-seed shuffle: if the budget stops sampling early, the peers measured are spread over
    // the table rather than the first ones, and are the same each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    RawFile plain(plainFile, SQLITE_OPEN_READONLY);
    int mismatches = 0;
    auto latestBaseline = [&](const char* label, const char* sql) {
        plain.prepare(sql);
        const Sampled s = sample(shape.peers, budget, [&](int i) {
            const int p = order[size_t(i)];
            const QByteArray peer = history.peers[p].toUtf8();
            // The peer is bound to both parameters. The first column of the first row is compared
            // with the indexed answer, and mismatches add up over both baselines.
            const qint64 id = plain.run({peer, peer}).second;
            mismatches += id != latestIds[size_t(p)];
        });
        // Projected from the sample: 2.5 ms per peer × 1000 peers gives 2.5 s per pass; against a
        // 5 ms indexed pass that prints 500x.
        const double pass = s.perCall * shape.peers;
        std::printf(
            "  no indexes, %s: %d of %d peers sampled, %.2f ms per peer -> %.1f s per "
            "pass; indexed pass is %.0fx faster\n",
            label, s.done, shape.peers, s.perCall * 1e3, pass, pass / indexedPass);
    };
    latestBaseline("the design's statement (OR, ORDER BY id DESC LIMIT 1)",
                   "SELECT * FROM message WHERE ipAddress=?1 or destIP=?2 ORDER BY id desc "
                   "LIMIT 1");
    latestBaseline("the same statement (two max(id))", statements::kLatest);
    std::printf("  rows found without indexes that differ from the indexed answer: %d\n",
                mismatches);

    // Conversations, newest 100: the busy peer, and the peer talked to longest ago, whose rows
    // lie at the start of the table.
    const int quiet = int(std::min_element(latestIds.begin(), latestIds.end()) - latestIds.begin());
    RawFile indexedRaw(indexedFile, SQLITE_OPEN_READONLY);
    // Peer 0 is the busy one. quiet is the peer whose newest id is smallest, so its rows sit
    // earliest in the table.
    for (const int p : {0, quiet}) {
        const QString peer = history.peers[p];
        constexpr int kConversations = 200;
        int answered = 0;
        int rows = 0;
        timer.restart();
        // All 200 requests are queued before any answer; rows is overwritten by each answer.
        for (int i = 0; i < kConversations; ++i) {
            db.getConversation(peer, [&](const DbResult<QList<Row>>& r) {
                rows = r.ok() ? int(r.value->size()) : -1;
                ++answered;
            });
        }
        runUntil([&] { return answered == kConversations; });
        const double viaChatDb = seconds(timer) / kConversations;
        const QByteArray text = peer.toUtf8();
        // Same query on the indexed copy without chatDB's hop or record conversion: the raw cost
        // the ratios below divide by.
        indexedRaw.prepare(statements::kConversation);
        const double raw =
            sample(kConversations, budget, [&](int) { indexedRaw.run({text}); }).perCall;
        std::printf(
            "\nconversation query, %s peer %s (%d rows back): indexes %.3f ms per query "
            "(%.3f ms through chatDB, rows read back as records)\n",
            p == 0 ? "busy" : "quiet", qPrintable(peer), rows, raw * 1e3, viaChatDb * 1e3);
        auto baseline = [&](const char* label, const char* sql) {
            plain.prepare(sql);
            // Capped at 50 runs and the budget. Example: 40 ms unindexed against 0.2 ms indexed
            // prints 200x.
            const Sampled s = sample(50, budget, [&](int) { plain.run({text, text}); });
            std::printf("  no indexes, %s: %.3f ms per query (%d runs); indexed is %.1fx faster\n",
                        label, s.perCall * 1e3, s.done, s.perCall / raw);
        };
        baseline("the same statement", statements::kConversation);
        // Without ORDER BY this returns the first 100 matches in table order, i.e. the oldest.
        baseline("the design's statement (oldest 100)",
                 "SELECT * FROM message WHERE destIP =?1 or ipAddress=?2 LIMIT 100");
    }
    db.closeDB();

    // Inserts: 10,000 queued at once through chatDB against one transaction each.
    constexpr int kInserts = 10000;
    QDir(work.path()).mkpath(QStringLiteral("queued"));
    DirectoryPath queuedDir(work.filePath(QStringLiteral("queued")));
    chatDB fresh(&queuedDir);
    fresh.initDB();
    opened = false;
    // The answer only signals that the new, empty file is open.
    fresh.getLatestMessage(busy, [&](const DbResult<std::optional<Row>>&) { opened = true; });
    runUntil([&] { return opened; });
    // Three rounds each, the best kept: the machine may be busy with other work.
    double queued = 1e9;
    int failed = 0;
    // Rounds share the file, so the third round writes into a table already holding 20,000 bench
    // rows. failed counts over all rounds.
    for (int round = 0; round < 3; ++round) {
        int answered = 0;
        timer.restart();
        for (int i = 0; i < kInserts; ++i) {
            fresh.insertMessage(benchMessage(i, busy), [&](const DbResult<qint64>& r) {
                failed += !r.ok();
                ++answered;
            });
        }
        runUntil([&] { return answered == kInserts; });
        queued = std::min(queued, seconds(timer));
    }
    std::printf(
        "\n%d inserts queued at once through chatDB (WAL, synchronous=NORMAL): %.3f s, "
        "%.1f us per row (best of 3), %d failed\n",
        kInserts, queued, queued / kInserts * 1e6, failed);
    fresh.closeDB();

    // The same rows written by the store alone, without the hop to the worker and back: what
    // the batching itself is worth.
    {
        QDir(work.path()).mkpath(QStringLiteral("store"));
        MessageStore store(work.filePath(QStringLiteral("store/chatdb.db")));
        QString error;
        if (!store.open(&error)) {
            std::fprintf(stderr, "store: %s\n", qPrintable(error));
            return 1;
        }
        // Rows are built before timing so only the store's insert is measured.
        std::vector<ColumnValues> rows;
        for (int i = 0; i < kInserts; ++i) {
            rows.push_back(benchMessage(i, busy).toMapForInsert());
        }
        double batched = 1e9;
        for (int round = 0; round < 3; ++round) {
            timer.restart();
            // Ten calls of 1000 rows per round; the slicing relies on kInserts being a multiple of
            // 1000.
            for (int i = 0; i < kInserts; i += 1000) {
                store.insert(std::vector<ColumnValues>(rows.begin() + i, rows.begin() + i + 1000));
            }
            batched = std::min(batched, seconds(timer));
        }
        timer.restart();
        // One round only, one row per call; its ratio to the best batched round is printed.
        for (int i = 0; i < kInserts; ++i) {
            store.insert({rows[size_t(i)]});
        }
        const double single = seconds(timer);
        std::printf(
            "  the store alone, same file settings: 1000 rows per transaction %.1f us per "
            "row, one transaction each %.1f us per row: %.1fx\n",
            batched / kInserts * 1e6, single / kInserts * 1e6, single / batched);
    }

    auto singleBaseline = [&](const char* label, const char* dir, const char* pragmas, int rounds) {
        QDir(work.path()).mkpath(QLatin1String(dir));
        // No BEGIN is issued, so in SQLite each insert step commits as its own transaction.
        RawFile file(work.filePath(QLatin1String(dir) + QStringLiteral("/chatdb.db")),
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        file.exec(pragmas);
        file.exec(statements::kCreateTable);
        // The same table and indexes, so index upkeep costs the same as in chatDB's file.
        file.exec(statements::kCreateIndexes);  // the same table as chatDB writes to
        file.prepare(statements::kInsert);
        Sampled best{0, 1e9};
        for (int round = 0; round < rounds; ++round) {
            const Sampled s = sample(kInserts, budget, [&](int i) {
                const Message m = benchMessage(i, busy);
                const ColumnValues values = m.toMapForInsert();
                // The seven values are bound in toMapForInsert's order to the insert statement's
                // seven parameters.
                file.run({values[0].second.toUtf8(), values[1].second.toUtf8(),
                          values[2].second.toUtf8(), values[3].second.toUtf8(),
                          values[4].second.toUtf8(), values[5].second.toUtf8(),
                          values[6].second.toUtf8()});
            });
            // Best keeps the lowest per-row time; it starts at 1e9 so the first round always wins.
            // Example: 2 ms per row projects 20 s for 10,000; against a 0.1 s queued run that
            // prints 200x.
            best = s.perCall < best.perCall ? s : best;
        }
        const double total = best.perCall * kInserts;
        std::printf(
            "  one transaction each, %s: %d rows sampled, %.1f us per row -> %.3f s for "
            "%d; queued is %.1fx faster\n",
            label, best.done, best.perCall * 1e6, total, kInserts, total / queued);
    };
    singleBaseline("WAL, synchronous=NORMAL", "single-wal",
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", 3);
    // One round only; sample's budget still bounds it.
    singleBaseline("rollback journal, synchronous=FULL", "single-full",
                   "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", 1);
    return 0;
}

}  // namespace
}  // namespace vexo::bench

int main(int argc, char** argv) {
    return vexo::bench::run(argc, argv);
}
