/*
 * Tests the download server over real HTTP by running the curl command-line client against a
 * server bound to a loopback port. Each fixture test writes files into a temporary folder and
 * offers some of them through the DownloadList the server was built over, then checks the status,
 * headers and body of each reply. Requests are looked up by base name only, and anything else gets
 * an empty 403 or 404 answer. Further tests check that one connection serves several requests,
 * that a file past 4 GiB streams whole, and that startHttpServer reports a taken port before it
 * succeeds on a free one.
 */
#include "curl_client.h"

#include "app/app_context.h"
#include "app/console.h"
#include "downloads/download_list.h"
#include "downloads/download_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace vexo {
namespace {

using test::curlAvailable;
using test::CurlReply;
using test::curlRequest;
using test::curlRun;

// The content type every 200 answer in these tests must carry, whatever the file holds.
const QByteArray kOctetStream("application/octet-stream");

// A download server on a free loopback port over its own list, and a folder to offer from.
class DownloadServerTest : public ::testing::Test {
  protected:
    // The test is skipped before anything is built, so server_ stays null for it; port 0 leaves
    // the choice of port to the system, and port() reads back the one the server got.
    void SetUp() override {
        if (!curlAvailable()) {
            GTEST_SKIP() << "curl is not installed";
        }
        ASSERT_TRUE(dir_.isValid());
        server_ = std::make_unique<DownloadServer>(offered_);
        ASSERT_TRUE(server_->start(0, QStringLiteral("127.0.0.1")));
    }

    // mkpath creates parent folders so that nested names like "x/r.txt" can be written; a failed
    // open is reported with its path but does not stop the test, and the absolute path is
    // returned.
    QString write(const QString& relative, const QByteArray& bytes) {
        const QString path = dir_.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }
    // Appends the absolute path inside the temporary folder; the server is then expected to answer
    // for its base name only.
    void offer(const QString& relative) { offered_.append(dir_.filePath(relative)); }
    quint16 port() const { return server_->port(); }

    QTemporaryDir dir_;
    DownloadList offered_;  // declared before the server, which reads it until it stops
    // Held by pointer so that SetUp can skip before any server exists.
    std::unique_ptr<DownloadServer> server_;
};

// One request and the reply it must get; curlArgs are extra curl arguments, and body is compared
// only when the request is not --head.
struct Row {
    const char* what;
    QByteArray target;
    QStringList curlArgs;
    int status;  // 0: any 4xx the library itself gives
    QByteArray body;
};

// Every file is offered after SetUp started the server, so each row also shows that the running
// server sees list changes.
TEST_F(DownloadServerTest, AnswersByBaseNameAndRefusesEverythingElse) {
    // Offered after the server started: every change reaches the running server.
    write(QStringLiteral("a b.pdf"), "pdf bytes");
    // The name is written with non-Latin characters and later requested as its percent-encoded
    // UTF-8 bytes.
    write(QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442.txt"), "cyrillic");
    // x/r.txt and y/r.txt share a base name; y is offered later, and the "later offer wins" row
    // expects its content "second".
    write(QStringLiteral("x/r.txt"), "first");
    write(QStringLiteral("y/r.txt"), "second");
    // A file name containing a question mark, so the query row shows that the target is not split
    // at "?".
    write(QStringLiteral("r.txt?x=1"), "query");
    write(QStringLiteral("q/a+b.txt"), "plus");
    write(QStringLiteral("empty.bin"), "");
    write(QStringLiteral("gone.txt"), "soon deleted");
    // Written next to the offered files but never offered; the dot-dot and encoded rows try to
    // reach it.
    write(QStringLiteral("secret.txt"), "never offered");
    // An offered directory: the name is known, but the "cannot be read as a file" row expects 403.
    QDir(dir_.path()).mkpath(QStringLiteral("folder"));
    for (const char* name :
         {"a b.pdf", "\u043f\u0440\u0438\u0432\u0435\u0442.txt", "x/r.txt", "y/r.txt", "r.txt?x=1",
          "q/a+b.txt", "empty.bin", "gone.txt", "folder"}) {
        offer(QString::fromUtf8(name));
    }
    // The path stays in the list after the file is removed, so "deleted since" tests a known name
    // whose file is gone.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("gone.txt"))));

    const QStringList head{QStringLiteral("--head")};
    const QStringList post{QStringLiteral("--data-binary"), QStringLiteral("ignored body")};
    const QStringList brew{QStringLiteral("--request"), QStringLiteral("BREW")};
    // Only the empty file gets 404 while every other refusal is 403; the 70000-byte target uses
    // status 0 because the HTTP library refuses it before the server's own code runs.
    const std::vector<Row> rows = {
        {"encoded blank", "/a%20b.pdf", {}, 200, "pdf bytes"},
        {"non-Latin name", "/%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82.txt", {}, 200, "cyrillic"},
        {"later offer wins", "/r.txt", {}, 200, "second"},
        {"letter case", "/R.TXT", {}, 403, ""},
        {"query is part of the name", "/r.txt?x=1", {}, 200, "query"},
        {"other query", "/r.txt?x=2", {}, 403, ""},
        {"plus stays plus", "/a+b.txt", {}, 200, "plus"},
        {"encoded plus", "/a%2Bb.txt", {}, 200, "plus"},
        {"plus is no blank", "/a+b.pdf", {}, 403, ""},
        {"root", "/", {}, 403, ""},
        {"never offered", "/never.txt", {}, 403, ""},
        {"deleted since", "/gone.txt", {}, 403, ""},
        {"cannot be read as a file", "/folder", {}, 403, ""},
        {"empty file", "/empty.bin", {}, 404, ""},
        {"beside an offer", "/secret.txt", {}, 403, ""},
        {"dot-dot", "/../secret.txt", {}, 403, ""},
        {"through an offered folder", "/x/../secret.txt", {}, 403, ""},
        {"encoded dot-dot", "/%2E%2E%2Fsecret.txt", {}, 403, ""},
        {"path of an offer", "/x/r.txt", {}, 403, ""},
        {"absolute path", "//etc/passwd", {}, 403, ""},
        {"encoded absolute path", "/%2Fetc%2Fpasswd", {}, 403, ""},
        {"no leading slash", "r.txt", {}, 403, ""},
        {"broken escape", "/r.txt%2", {}, 403, ""},
        {"not hex", "/%zz", {}, 403, ""},
        {"not UTF-8", "/%FF%FE.txt", {}, 403, ""},
        {"encoded NUL", "/r.txt%00.pdf", {}, 403, ""},
        {"long unknown name", "/" + QByteArray(8000, 'a'), {}, 403, ""},
        {"target beyond the library's limit", "/" + QByteArray(70000, 'a'), {}, 0, ""},
        {"headers only", "/a%20b.pdf", head, 200, ""},
        {"method is not looked at", "/r.txt", post, 200, "second"},
        {"unknown method", "/r.txt", brew, 200, "second"},
        {"unknown method, unknown name", "/nope", brew, 403, ""},
        {"still serving", "/a%20b.pdf", {}, 200, "pdf bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CurlReply reply = curlRequest(port(), row.target, row.curlArgs);
        // Asserted and not expected: a transport failure ends the whole loop instead of producing
        // a failure for every row after it.
        ASSERT_EQ(reply.exitCode, 0);
        // Rows with status 0 check only the 4xx range and skip the header and body checks.
        if (row.status == 0) {
            EXPECT_GE(reply.status, 400);
            EXPECT_LT(reply.status, 500);
            continue;
        }
        EXPECT_EQ(reply.status, row.status);
        if (row.status == 200) {
            EXPECT_EQ(reply.headers.value("content-type"), kOctetStream);
            // The --head row targets "a b.pdf", whose content "pdf bytes" is 9 bytes, while its
            // row.body is empty, so the length is hard-coded there.
            EXPECT_EQ(reply.headers.value("content-length").toLongLong(),
                      row.curlArgs == head ? 9 : row.body.size());
        } else {
            // An ended, empty answer: nothing left for the client to wait for.
            EXPECT_EQ(reply.headers.value("content-length"), "0");
            EXPECT_FALSE(reply.headers.contains("content-type"));
        }
        // curl --head prints no body, so the body comparison would only compare empty bytes.
        if (row.curlArgs != head) {
            EXPECT_EQ(reply.body, row.body);
        }
    }
}

// One curl run fetches three URLs, with one --output for each; --write-out prints the status and
// new connections per transfer, so "200 1\n403 0\n200 0\n" means only the first request connected
// and the 403 answer left the connection open.
TEST_F(DownloadServerTest, KeepsTheConnectionForTheNextRequest) {
    write(QStringLiteral("r.txt"), "r");
    offer(QStringLiteral("r.txt"));
    const QString url = QStringLiteral("http://127.0.0.1:%1/r.txt").arg(port());
    const QString missing = QStringLiteral("http://127.0.0.1:%1/nope").arg(port());
    const CurlReply reply = curlRun(
        {QStringLiteral("--silent"), QStringLiteral("--output"), QStringLiteral("/dev/null"),
         QStringLiteral("--output"), QStringLiteral("/dev/null"), QStringLiteral("--output"),
         QStringLiteral("/dev/null"), QStringLiteral("--write-out"),
         QStringLiteral("%{http_code} %{num_connects}\n"), url, missing, url});
    ASSERT_EQ(reply.exitCode, 0);
    EXPECT_EQ(reply.writeOut, "200 1\n403 0\n200 0\n");
}

// Downloads a file past 4 GiB (sparse, so it costs no disk) and checks the length, the byte
// count and marks placed around the 4 GiB boundary and at the end, where 32-bit sizes or
// offsets would go wrong.
TEST_F(DownloadServerTest, StreamsAFileLargerThanFourGiB) {
    // Just over 4 GiB: 4294967296 + 4096 + 7 = 4294971399 bytes, a length that does not fit in 32
    // bits.
    const qint64 size = (qint64(1) << 32) + 4096 + 7;
    const qint64 boundary = qint64(1) << 32;
    const QByteArray headMark("head"), edgeMark("edge-of-4GiB"), tailMark("tail");
    const QString path = dir_.filePath(QStringLiteral("huge.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing before any write leaves the file sparse; the three marks then overwrite only
        // small spans of it.
        ASSERT_TRUE(file.resize(size));
        file.write(headMark);
        // edgeMark is 12 bytes and starts 6 bytes before 2^32, so it covers bytes 4294967290 to
        // 4294967301 and straddles the boundary.
        file.seek(boundary - edgeMark.size() / 2);
        file.write(edgeMark);
        // The tail mark ends exactly at the last byte of the file.
        file.seek(size - tailMark.size());
        file.write(tailMark);
    }
    // Same as offer(), since the path is already absolute inside dir_.
    offered_.append(path);

    const QString headers = dir_.filePath(QStringLiteral("headers"));
    // popen streams the body through a pipe so the test never holds the whole file in memory; the
    // headers go to a file and are checked after the download.
    const QByteArray command = QStringLiteral(
                                   "curl --silent --show-error --max-time 300 "
                                   "--dump-header '%1' http://127.0.0.1:%2/huge.bin")
                                   .arg(headers)
                                   .arg(port())
                                   .toUtf8();
    FILE* pipe = ::popen(command.constData(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<char> buffer(1 << 20);
    qint64 received = 0;
    QByteArray seenHead, seenEdge, seenTail;
    // Collects the bytes of [from, from + length) as they stream past.
    auto collect = [&](QByteArray& into, qint64 from, qint64 length, qint64 chunkStart,
                       qint64 chunkSize) {
        const qint64 begin = std::max(from, chunkStart);
        const qint64 end = std::min(from + length, chunkStart + chunkSize);
        if (begin < end) {
            into.append(buffer.data() + (begin - chunkStart), end - begin);
        }
    };
    size_t got = 0;
    // fread returns 0 at end of stream or on error; received then holds the total body bytes.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        const auto chunk = static_cast<qint64>(got);
        collect(seenHead, 0, headMark.size(), received, chunk);
        collect(seenEdge, boundary - edgeMark.size() / 2, edgeMark.size(), received, chunk);
        collect(seenTail, size - tailMark.size(), tailMark.size(), received, chunk);
        received += chunk;
    }
    // pclose yields curl's exit status, which is nonzero on an error or when --max-time runs out.
    ASSERT_EQ(::pclose(pipe), 0);

    QFile headerFile(headers);
    ASSERT_TRUE(headerFile.open(QIODevice::ReadOnly));
    // Matches the exact spelling "Content-Length" as the server sends it, with the full 64-bit
    // size.
    EXPECT_TRUE(headerFile.readAll().contains("Content-Length: " + QByteArray::number(size)));
    EXPECT_EQ(received, size);
    EXPECT_EQ(seenHead, headMark);
    EXPECT_EQ(seenEdge, edgeMark);
    EXPECT_EQ(seenTail, tailMark);
}

// A second server holds a port; startHttpServer on that port must fail, print one console line
// naming it, and leave the context without a server. A later start on a free port must then serve
// the context's own list.
TEST(StartHttpServerTest, ServesTheContextListAndGoesOnWhenThePortIsTaken) {
    if (!curlAvailable()) {
        GTEST_SKIP() << "curl is not installed";
    }
    QTemporaryDir dir;
    DownloadList otherList;
    DownloadServer holder(otherList);
    ASSERT_TRUE(holder.start(0, QStringLiteral("127.0.0.1")));

    QStringList lines;
    // The tap is reset right after the call, so later console output does not write into lines
    // after it goes out of scope.
    setConsoleTap([&lines](const QString& line) { lines << line; });
    EXPECT_FALSE(startHttpServer(holder.port(), QStringLiteral("127.0.0.1")));
    setConsoleTap({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QString::number(holder.port())))
        << lines.front().toStdString();
    EXPECT_EQ(context().httpServer(), nullptr);
    // The holder's list is empty, so a 403 shows the holder still answers after the failed start.
    EXPECT_EQ(curlRequest(holder.port(), "/r.txt").status, 403);  // the holder is untouched

    ASSERT_TRUE(startHttpServer(0, QStringLiteral("127.0.0.1")));
    ASSERT_NE(context().httpServer(), nullptr);
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    // Offered after the server started, through the context's list.
    context().listDownloads().append(path);
    const CurlReply reply = curlRequest(context().httpServer()->port(), "/r.txt");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "mine");
}

}  // namespace
}  // namespace vexo
