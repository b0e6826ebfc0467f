// Real desktop programs on a private virtual network (see netlab.h): they list each other, store
// what a peer sends, and leave the network cleanly.
#include "program_net.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kApp = QStringLiteral(VEXO_APP);
const QString kProbe = QStringLiteral(VEXO_APP_PROBE);

class AppNet : public ProgramNet {
  protected:
    AppNet() : ProgramNet(3) {}

    // The program on host, once it has announced itself.
    std::unique_ptr<NetProcess> started(int host, const QString& program, const QString& name) {
        auto process = start(host, program, name);
        EXPECT_TRUE(process->waitFor(u"broadcast name: "_s)) << "did not start";
        return process;
    }
};

TEST_F(AppNet, ProgramsListEachOtherStoreWhatArrivesAndLeaveCleanly) {
    auto a = started(0, kApp, u"Alpha"_s);
    auto b = started(1, kProbe, u"Beta Zoë"_s);
    EXPECT_TRUE(lists(*b, u"devices: Alpha@"_s + lab.address(0) + u'='));

    // A peer's text frame and file offer reach the program's chat server.
    const QString frames =
        uR"({"content":"hi there","name":"","type":"1"}{"content":"a b.pdf","type":"2"})"_s;
    ASSERT_TRUE(lab.runIn(2, {u"bash"_s, u"-c"_s,
                              u"exec 3<>/dev/tcp/"_s + lab.address(0) +
                                  u"/2023; printf '%s' \"$0\" >&3; timeout 2 head -c 50 <&3"_s,
                              frames}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlite(0, u"select ipAddress, destIP, type, content, sourceName, status "
                             "from message order by id"_s) ==
                   lab.address(2) + u"||1|hi there||0\n"_s + lab.address(2) + u"||2|a b.pdf|a b.pdf|0"_s;
        },
        10000))
        << sqlite(0, u"select * from message"_s).toStdString();

    // SIGTERM (a logout, `kill`) still sends the leave notice: B drops A.
    ::kill(static_cast<pid_t>(a->pid()), SIGTERM);
    EXPECT_TRUE(a->finish(10s));
    EXPECT_TRUE(lists(*b, u"devices: "_s));
    EXPECT_EQ(sqlite(0, u"pragma integrity_check"_s), u"ok"_s);

    // Closing the window leaves as well: a new A hears B's leave notice.
    auto a2 = started(0, kApp, u"Alpha"_s);
    EXPECT_TRUE(lists(*b, u"devices: Alpha@"_s + lab.address(0) + u'='));
    b->send(u"close"_s);
    EXPECT_TRUE(a2->waitFor(u"received data {\"action\":\"leave\",\"type\":\"100\"}"_s));
    EXPECT_TRUE(b->finish(10s));
    ::kill(static_cast<pid_t>(a2->pid()), SIGTERM);
    EXPECT_TRUE(a2->finish(10s));
}

// Pick a device, type, press Enter, offer a file; the other side stores both and its download
// link fetches the file's exact bytes from the sender.
TEST_F(AppNet, ATextAndAFileOfferReachThePeerAndTheFileDownloads) {
    auto a = started(0, kProbe, u"Alpha"_s);
    auto b = started(1, kProbe, u"Beta"_s);
    ASSERT_TRUE(lists(*a, u"devices: Beta@"_s + lab.address(1) + u'='));
    ASSERT_TRUE(lists(*b, u"devices: Alpha@"_s + lab.address(0) + u'='));

    // A name that a URL would otherwise cut or bend.
    const QString name = u"r?#% é 100%.bin"_s;
    QFile file(homes.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i) {
        bytes.append(static_cast<char>((static_cast<qint64>(i) * 7919) % 251));
    }
    file.write(bytes);
    file.close();

    a->send(u"select "_s + lab.address(1));
    ASSERT_TRUE(a->waitFor(u"connect true"_s));
    a->send(u"send Hi"_s);
    a->send(u"offer "_s + file.fileName());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlite(1, u"select ipAddress, destIP, type, content, sourceName from message "
                             "order by id"_s) ==
                   lab.address(0) + u"||1|Hi|\n"_s + lab.address(0) + u"||2|"_s + name + u'|' + name;
        },
        10000))
        << sqlite(1, u"select * from message"_s).toStdString();
    // The sender keeps its side of the conversation too.
    EXPECT_EQ(sqlite(0, u"select ipAddress, destIP, type, content from message order by id"_s),
              u"|"_s + lab.address(1) + u"|1|Hi\n|"_s + lab.address(1) + u"|2|"_s + name);

    b->send(u"select "_s + lab.address(0));
    std::optional<QString> link;
    for (int i = 0; i < 50 && !link; ++i) {
        b->send(u"links"_s);
        link = b->waitFor(u"link: "_s, 200ms);
    }
    ASSERT_TRUE(link.has_value()) << "no file item in B's conversation";
    const QString url = link->section(u"link: "_s, 1);
    EXPECT_TRUE(url.startsWith(u"http://"_s + lab.address(0) + u":2024/"_s)) << url.toStdString();

    const QString saved = homes.filePath(u"fetched.bin"_s);
    QString output;
    EXPECT_TRUE(lab.runIn(1, {u"curl"_s, u"-sS"_s, u"-f"_s, u"--max-time"_s, u"10"_s, u"-o"_s,
                              saved, url},
                          &output))
        << output.toStdString();
    QFile fetched(saved);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fetched.readAll() == bytes) << "the downloaded bytes differ";
}

}  // namespace
}  // namespace vexo::testing
