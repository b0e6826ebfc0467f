// The program playing Android beside a desktop program on a private virtual network (see
// netlab.h): the phone's background service finds the desktop and receives its text, and ending
// the service leaves the network.
#include "program_net.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QString kPhone = QStringLiteral(VEXO_PHONE_PROBE);
const QString kDesktop = QStringLiteral(VEXO_APP_PROBE);

class PhoneNet : public ProgramNet {
  protected:
    PhoneNet() : ProgramNet(2) {}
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
