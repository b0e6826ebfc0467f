/*
 * Locates and runs the sqlite3 command-line tool, whose path is fixed at build time, so tests can
 * inspect or change the database file apart from chatDB.
 */
#include "history_fixture.h"

#include <QFileInfo>
#include <QProcess>

namespace vexo::testing {

bool haveSqliteTool() {
    return QFileInfo(QStringLiteral(VEXO_SQLITE3_TOOL)).isExecutable();
}

ToolResult runSqliteTool(const QString& file, const QString& sql) {
    QProcess tool;
    tool.start(QStringLiteral(VEXO_SQLITE3_TOOL), {QStringLiteral("-batch"), file, sql});
    ToolResult result;
    // A tool still running after 10 s is killed, and the result keeps exitCode -1.
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(1000);
        result.output = QStringLiteral("sqlite3 did not finish");
        return result;
    }
    // A crashed tool also reports -1.
    result.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    result.output =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
    return result;
}

}  // namespace vexo::testing
