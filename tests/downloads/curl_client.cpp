/*
 * Runs the curl executable as a child process to send HTTP requests to a server on 127.0.0.1.
 * curlRequest builds curl's arguments and has it write headers and body to files in a temporary
 * directory. It then runs curlRun, reads the status from --write-out, and parses the two files
 * into a CurlReply.
 */
#include "curl_client.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Keeps only lines that have a colon after at least one character, so the status line is skipped.
// Names are lowercased, and trimming drops the trailing '\r'. A repeated header keeps its last
// value.
QMap<QByteArray, QByteArray> parseHeaders(const QByteArray& text) {
    QMap<QByteArray, QByteArray> headers;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    return headers;
}

}  // namespace

bool curlAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty();
}

CurlReply curlRun(const QStringList& args) {
    CurlReply reply;
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    // After 60 seconds curl is killed and the reply keeps exitCode -1 with nothing else filled in.
    if (!curl.waitForFinished(60000)) {
        curl.kill();
        curl.waitForFinished();
        return reply;
    }
    // A crashed curl also gives -1, so 0 only comes from a normal exit with code 0.
    reply.exitCode = curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1;
    reply.writeOut = curl.readAllStandardOutput();
    return reply;
}

CurlReply curlRequest(quint16 port, const QByteArray& target, const QStringList& extraArgs) {
    QTemporaryDir dir;
    const QString headerFile = dir.filePath(QStringLiteral("headers"));
    const QString bodyFile = dir.filePath(QStringLiteral("body"));
    QStringList args{QStringLiteral("--silent"),         QStringLiteral("--show-error"),
                     QStringLiteral("--max-time"),       QStringLiteral("30"),
                     QStringLiteral("--request-target"), QString::fromUtf8(target),
                     QStringLiteral("--dump-header"),    headerFile,
                     QStringLiteral("--output"),         bodyFile,
                     QStringLiteral("--write-out"),      QStringLiteral("%{http_code}")};
    args += extraArgs;
    args += QStringLiteral("http://127.0.0.1:%1/").arg(port);
    CurlReply reply = curlRun(args);
    // --write-out prints the code as text. "000" (no answer) or empty output gives 0.
    reply.status = reply.writeOut.toInt();
    QFile headers(headerFile);
    // When curl failed before writing a file, headers or body stay empty instead of failing the
    // call.
    if (headers.open(QIODevice::ReadOnly)) {
        reply.headers = parseHeaders(headers.readAll());
    }
    QFile body(bodyFile);
    if (body.open(QIODevice::ReadOnly)) {
        reply.body = body.readAll();
    }
    return reply;
}

}  // namespace vexo::test
