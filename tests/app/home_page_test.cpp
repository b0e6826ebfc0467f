// The home page inside the real window, with the desktop's own services. Showing it starts
// discovery, so the test program runs in a private network namespace of its own.
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/my_app.h"
#include "app/navigator.h"
#include "chat/tcpserver.h"
#include "discovery/ssdp.h"
#include "host/main_window.h"
#include "platform/service_registry.h"
#include "screens/communicate_widget.h"
#include "screens/device_widget.h"
#include "screens/settings_widget.h"
#include "support/console_capture.h"
#include "support/private_network.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

class HomePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::privateNetworkUnavailable().isEmpty()) {
            GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
        }
        ASSERT_TRUE(dir.isValid());
        // The desktop services keep the settings and the history under these.
        qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
        window = std::make_unique<MainWindow>(services);
        context = std::make_unique<AppContext>(services);
        previous = AppContext::install(context.get());
        app = new MyApp(*context, window.get());
        window->setContent(app);
    }
    void TearDown() override {
        window.reset();
        AppContext::install(previous);
    }
    HomeController& controller() { return app->home()->controller(); }

    QTemporaryDir dir;
    ServiceRegistry services;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AppContext> context;
    AppContext* previous = nullptr;
    MyApp* app = nullptr;
};

TEST_F(HomePageTest, ShowingTheWindowStartsTheServicesBesideTheTwoPanes) {
    testing::ConsoleCapture console;
    // Loosened here so that only the home page's own fixing, after its first frame, can bring
    // the limits back.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(controller().server().isListening());
    EXPECT_TRUE(context->deviceSSDP().isBound());
    EXPECT_EQ(console.count(u"DeviceWidget build"_s), 1);

    MyHomePage* home = app->home();
    EXPECT_EQ(home->size(), QSize(759, 600));
    const QRect list = home->deviceWidget()->geometry();
    const QRect pane = home->conversationPane()->geometry();
    EXPECT_EQ(list.left(), 0);
    EXPECT_EQ(list.width(), 239);
    EXPECT_EQ(pane.left(), 240) << "a one-unit divider between them";
    EXPECT_EQ(pane.width(), 519);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->maximumSize() == QSize(759, 600); }, 5000));
    EXPECT_EQ(window->minimumSize(), QSize(759, 600));
}

TEST_F(HomePageTest, PeersAndTheirMessagesShowInTheList) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    controller().foundServer(uR"({"deviceName":"Office Mac","type":"02","version":"1.0"})"_s,
                             u"10.9.9.9"_s);
    DeviceWidget* list = app->home()->deviceWidget();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->tiles().size() == 1; }, 5000));
    EXPECT_EQ(list->tiles()[0]->title(), u"Office Mac"_s);

    // A frame from that peer changes its preview at once, before anything is read back.
    controller().tcpServerResult(TCPServer::kData, u"10.9.9.9"_s,
                                 uR"({"content":"/x/report.pdf","type":"2"})"_s);
    ASSERT_EQ(list->tiles().size(), 1);
    EXPECT_EQ(list->tiles()[0]->preview(), u"File report.pdf"_s);

    // Tapping the tile switches the conversation pane beside it to that peer.
    QTest::mouseClick(list->tiles()[0], Qt::LeftButton);
    EXPECT_EQ(app->home()->conversationPane()->state().peer().ipAddress, u"10.9.9.9"_s);
    EXPECT_TRUE(list->tiles()[0]->isHighlighted());
}

TEST_F(HomePageTest, TheGearOpensSettingsOverTheHomePage) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAbstractButton* gear = nullptr;
    for (auto* button : app->home()->deviceWidget()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == u"Settings"_s) {
            gear = button;
        }
    }
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton);
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<SettingsWidget*>(app->navigator()->top()), nullptr);
}

TEST_F(HomePageTest, ClosingTheWindowLeavesTheNetworkAndCloses) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller().isShutDown());
    EXPECT_FALSE(controller().server().isListening());
    EXPECT_FALSE(context->deviceSSDP().isBound());
}

}  // namespace
}  // namespace vexo
