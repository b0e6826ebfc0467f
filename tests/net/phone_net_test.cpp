// The program playing Android beside a desktop program on a private virtual network (see
// netlab.h): the phone's background service finds the desktop and receives its text, and ending
// the service leaves the network.
#include "netlab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kPhone = QStringLiteral(VEXO_PHONE_PROBE);
const QString kDesktop = QStringLiteral(VEXO_APP_PROBE);

class PhoneNet : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!lab.unavailable().isEmpty()) {
            GTEST_SKIP() << lab.unavailable().toStdString();
        }
        ASSERT_TRUE(homes.isValid());
    }

    QString home(int host) const { return homes.filePath(u"h"_s + QString::number(host)); }

    // The program on host, with a home of its own and the device name it announces.
    std::unique_ptr<NetProcess> start(int host, const QString& program, const QString& name) {
        QDir().mkpath(home(host) + u"/config/VEXO"_s);
        QFile conf(home(host) + u"/config/VEXO/VEXO.conf"_s);
        EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\ndevicename=" + name.toUtf8() + "\n");
        conf.close();
        return std::make_unique<NetProcess>(
            lab, host, u"env"_s,
            QStringList{u"HOME="_s + home(host), u"XDG_CONFIG_HOME="_s + home(host) + u"/config"_s,
                        u"XDG_DATA_HOME="_s + home(host) + u"/data"_s,
                        u"XDG_RUNTIME_DIR="_s + home(host), u"QT_QPA_PLATFORM=offscreen"_s,
                        program});
    }

    // Asks a program for its device list until it holds expected (or the wait ends).
    static bool lists(NetProcess& program, const QString& expected) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            program.send(u"devices"_s);
            if (auto line = program.waitFor(u"devices: "_s, 1s); line && *line == expected) {
                return true;
            }
            program.pump(100ms);
        }
        ADD_FAILURE() << "the list never became " << expected.toStdString() << "; it said:\n"
                      << program.lines().join(u'\n').toStdString();
        return false;
    }

    QString sqlite(int host, const QString& sql) {
        QString output;
        NetLab::run({u"sqlite3"_s, home(host) + u"/data/VEXO/chatdb.db"_s, sql}, &output);
        return output.trimmed();
    }

    NetLab lab{2};
    QTemporaryDir homes;
};

TEST_F(PhoneNet, TheServiceFindsPeersRelaysTheirTextsAndLeavesWhenStopped) {
    auto phone = start(0, kPhone, u"Phone One"_s);
    // The interface asks the service to search two seconds after the home page is drawn.
    ASSERT_TRUE(phone->waitFor(u"service start search"_s, 15s))
        << phone->lines().join(u'\n').toStdString();
    auto desk = start(1, kDesktop, u"Desk"_s);
    ASSERT_TRUE(desk->waitFor(u"broadcast name: "_s));

    // Each hears the other: the phone through the service's "device" events.
    EXPECT_TRUE(lists(*desk, u"devices: Phone One@"_s + lab.address(0) + u'='));
    EXPECT_TRUE(lists(*phone, u"devices: Desk@"_s + lab.address(1) + u'='));

    // The desktop's text reaches the service's chat server; the interface stores it.
    desk->send(u"select "_s + lab.address(0));
    ASSERT_TRUE(desk->waitFor(u"connect true"_s));
    desk->send(u"send Hi phone"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sqlite(0, u"select ipAddress, destIP, type, content, status from message"_s) ==
                   lab.address(1) + u"||1|Hi phone|0"_s;
        },
        10000))
        << sqlite(0, u"select * from message"_s).toStdString();
    EXPECT_TRUE(lists(*phone, u"devices: Desk@"_s + lab.address(1) + u"=Hi phone"_s));

    // The end of the service: the desktop hears the leave notice, the chat port is closed.
    phone->send(u"stop"_s);
    EXPECT_TRUE(lists(*desk, u"devices: "_s));
    EXPECT_FALSE(
        lab.runIn(1, {u"bash"_s, u"-c"_s, u"exec 3<>/dev/tcp/"_s + lab.address(0) + u"/2023"_s}))
        << "the service's chat server still accepts";

    phone->send(u"close"_s);
    EXPECT_TRUE(phone->finish(10s));
    desk->send(u"close"_s);
    EXPECT_TRUE(desk->finish(10s));
}

}  // namespace
}  // namespace vexo::testing
