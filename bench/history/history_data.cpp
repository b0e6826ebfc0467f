/*
 * Builds a synthetic chat history file for the benchmarks. Each row first gets a place in [0, 1)
 * and a peer. The busy peer, index 0, is spread over the whole span, and every other peer is
 * confined to one random stretch. Sorting by place gives the insert order, so row ids follow time.
 * The rows are then written through raw SQLite in a single transaction. check and bindText end the
 * program on any SQLite error.
 */
#include "history_data.h"

#include "history/message.h"
#include "history/statements.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace vexo::bench {
namespace {

// OK, DONE and ROW all count as success, so one helper can wrap open, exec, bind and step alike;
// any other code prints SQLite's message and exits.
void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void bindText(sqlite3* db, sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    check(
        db,
        sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
        "bind");
}

}  // namespace

BuiltHistory buildHistoryFile(const QString& file, const HistoryShape& shape) {
    QElapsedTimer timer;
    timer.start();
    std::mt19937_64 random(shape.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    BuiltHistory built;
    for (int i = 0; i < shape.peers; ++i) {
        built.peers
            << QStringLiteral("10.%1.%2.%3").arg(i / 62500).arg(i / 250 % 250).arg(i % 250 + 1);
    }
    // Each row is a (place in the history, peer); sorting by place gives the insert order.
    std::vector<std::pair<double, int>> rows;
    rows.reserve(size_t(shape.rows));
    // The integer cast truncates, e.g. 1,000,000 rows × 0.1 gives 100,000 busy rows placed
    // uniformly over the whole history.
    built.busyRows = int(shape.rows * shape.busyShare);
    for (int i = 0; i < built.busyRows; ++i) {
        rows.emplace_back(unit(random), 0);
    }
    std::vector<double> weights;
    for (int p = 1; p < shape.peers; ++p) {
        // Weights lie in [0.2, 1.8), so one peer's share of the remaining rows is at most nine
        // times another's.
        weights.push_back(0.2 + 1.6 * unit(random));
    }
    double weightSum = 0;
    for (double w : weights) {
        weightSum += w;
    }
    const int rest = shape.rows - built.busyRows;
    // Each stretch starts anywhere and lasts 0.02 to 0.30 of the history, clipped at 1. Counts are
    // truncated, so the last peer takes whatever is left and the total comes out at exactly
    // shape.rows. Example: rest 900,000, weight 1.0, weight sum 999 gives about 900 rows.
    for (int p = 1; p < shape.peers && rows.size() < size_t(shape.rows); ++p) {
        const double start = unit(random);
        const double end = std::min(1.0, start + 0.02 + 0.28 * unit(random));
        const int count = p == shape.peers - 1 ? shape.rows - int(rows.size())
                                               : int(rest * weights[size_t(p - 1)] / weightSum);
        for (int i = 0; i < count; ++i) {
            rows.emplace_back(start + (end - start) * unit(random), p);
        }
    }
    // Pairs sort by place first, so insertion follows the timeline and ids grow with time.
    std::sort(rows.begin(), rows.end());

    sqlite3* db = nullptr;
    check(db, sqlite3_open(file.toUtf8().constData(), &db), "open");
    // Journaling and syncing are off and everything goes into one transaction committed at the
    // end, which keeps building a million rows fast.
    check(db,
          sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                       nullptr),
          "pragmas");
    check(db, sqlite3_exec(db, statements::kCreateTable, nullptr, nullptr, nullptr), "create");
    check(db, sqlite3_exec(db, "PRAGMA user_version=1; BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt* insert = nullptr;
    check(db, sqlite3_prepare_v2(db, statements::kInsert, -1, &insert, nullptr), "prepare");
    const QDateTime epoch(QDate(2020, 1, 1), QTime(8, 0), Qt::LocalTime);
    const qint64 span = 4LL * 365 * 24 * 3600;
    const QString filler = QStringLiteral(" lorem ipsum dolor sit amet");
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [place, peer] = rows[i];
        // Sent rows carry the peer only in destIP and received rows only in ipAddress, so a lookup
        // must match either column. About one row in twenty is a file, and only received files get
        // a sourceName.
        const bool sent = (random() & 1) != 0;
        const bool file = random() % 20 == 0;
        QString content =
            file ? QStringLiteral("report-%1.pdf").arg(i)
                 : QStringLiteral("message %1").arg(i) + filler.repeated(int(random() % 4));
        Message m;
        m.sourceName = !sent && file ? content : QString();
        m.ipAddress = sent ? QString() : built.peers[peer];
        m.destIP = sent ? built.peers[peer] : QString();
        m.type = file ? QStringLiteral("2") : QStringLiteral("1");
        m.content = content;
        m.status = QStringLiteral("0");
        // The place scales into four 365-day years from 2020-01-01 08:00 local time; place 0.5
        // lands about two years in.
        const QString time = toTimeText(epoch.addSecs(qint64(place * double(span))));
        // The order of these seven values is the parameter order the insert statement is bound
        // with.
        const QString values[] = {m.sourceName, m.ipAddress, time,    m.content,
                                  m.type,       m.status,    m.destIP};
        for (int c = 0; c < 7; ++c) {
            bindText(db, insert, c + 1, values[c]);
        }
        check(db, sqlite3_step(insert), "insert");
        // Resetting after each step lets the one prepared statement be reused; the next row's
        // binds replace these.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    built.seconds = double(timer.nsecsElapsed()) / 1e9;
    return built;
}

}  // namespace vexo::bench
