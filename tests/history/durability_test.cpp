#include "history_fixture.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace vexo::testing {
namespace {

// A program killed in the middle of writing (SIGKILL, so nothing of it runs any more) leaves a
// file that passes the integrity check and still holds every row it had confirmed.
TEST(HistoryDurability, KilledWriterLeavesAnIntactFileWithEveryConfirmedRow) {
    ensureQtApp();
    ASSERT_TRUE(haveSqliteTool()) << "the sqlite3 tool is needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QProcess writer;
    writer.start(QStringLiteral(VEXO_CRASH_WRITER), {dir.path()});
    ASSERT_TRUE(writer.waitForStarted(5000)) << writer.errorString().toStdString();

    qint64 confirmed = 0;
    QByteArray partial;
    auto readConfirmed = [&] {
        partial += writer.readAllStandardOutput();
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0) {
            return;
        }
        for (const QByteArray& line : partial.left(end).split('\n')) {
            if (line.startsWith("stored ")) {
                confirmed = std::max(confirmed, line.mid(7).toLongLong());
            }
        }
        partial.remove(0, end + 1);
    };
    const QDeadlineTimer deadline(20000);
    while (confirmed < 5000 && !deadline.hasExpired() && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(500);
        readConfirmed();
    }
    ASSERT_GE(confirmed, 5000) << "the writer did not get going: "
                               << writer.readAllStandardError().toStdString();
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(5000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    readConfirmed();  // lines written before the kill: their rows were committed

    const ToolResult check = runSqliteTool(
        dir.filePath(QStringLiteral("chatdb.db")),
        QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM message WHERE id <= %1;")
            .arg(confirmed));
    ASSERT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_EQ(check.output.split(u'\n'),
              (QStringList{QStringLiteral("ok"), QString::number(confirmed)}));
}

}  // namespace
}  // namespace vexo::testing
