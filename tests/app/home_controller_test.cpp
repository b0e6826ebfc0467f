// The home controller on loopback: its own chat server on a free port, its own database folder,
// discovery only inside the test program's private network namespace.
#include "app/app_context.h"
#include "app/home_controller.h"
#include "chat/tcpserver.h"
#include "discovery/ssdp.h"
#include "platform/databases_path_service.h"
#include "platform/service_registry.h"
#include "support/console_capture.h"
#include "support/fake_services.h"
#include "support/fake_window.h"
#include "support/private_network.h"
#include "support/stored_messages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;
using testing::ConsoleCapture;

// Returns whatever directory holds; SetUp points it at the temporary folder, so each test gets a
// database folder of its own.
class FolderPath final : public DatabasesPathService {
  public:
    QString directory;
    QString databasesPath() override { return directory; }
};

class RecordingDevices final : public DeviceScreen {
  public:
    // Keeps a pointer to the list it was given, not a copy, so the pointer is only good while that
    // list lives.
    void updateDevices(DeviceList& devices) override { updated = &devices; }
    void newMessage(const Message& message) override { received << message; }
    void updateLastMessage() override { ++lastMessageUpdates; }
    DeviceList* updated = nullptr;
    QList<Message> received;
    int lastMessageUpdates = 0;
};

class RecordingConversation final : public ConversationScreen {
  public:
    // Calls are kept as strings in order, so one comparison checks both which calls came and their
    // sequence.
    void upDateConnect(DeviceInfo& device) override { calls << u"connect "_s + device.ipAddress; }
    void upDateMessage(const Message& message) override { received << message; }
    void redraw() override { calls << u"redraw"_s; }
    QStringList calls;
    QList<Message> received;
};

class RecordingView final : public HomeView {
  public:
    // Callbacks are held back until drawFrame runs them, so a test can check the state before and
    // after the first frame.
    void afterFirstFrame(std::function<void()> done) override { frames.push_back(std::move(done)); }
    void closeTopPage() override { ++closedPages; }
    void drawFrame() {
        // The list is moved out before any callback runs. A callback that asks for another frame
        // then lands in the fresh list and waits for the next drawFrame, rather than growing the
        // vector being walked. clear makes the moved-from vector empty for certain.
        auto calls = std::move(frames);
        frames.clear();
        for (auto& call : calls) {
            call();
        }
    }
    std::vector<std::function<void()>> frames;
    int closedPages = 0;
};

// What the application does as it is torn down (the signal is private to it).
void endOfApplication() {
    // DirectConnection makes every receiver of aboutToQuit run before this call returns, so the
    // test can check the result on the next line.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
}

class HomeControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths->directory = dir.path();
        services.add<DeviceInfoService>(u"device"_s, std::make_shared<testing::FakeDeviceInfo>());
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<DatabasesPathService>(u"db"_s, paths);
        services.add<WindowService>(u"window"_s, window);
        services.add<WindowCloseService>(u"close"_s, closing);
        context = std::make_unique<AppContext>(services);
        previous = AppContext::install(context.get());
        // The recording screens are attached before the controller is built, so they receive
        // everything from its first event on.
        context->devicekey().attach(&devices);
        context->commukey().attach(&conversation);
        auto server = std::make_unique<TCPServer>(0, QHostAddress(QHostAddress::LocalHost));
        controller = std::make_unique<HomeController>(*context, view, std::move(server));
    }
    void TearDown() override {
        controller.reset();
        // The controller goes before the previous context is restored, so its teardown still sees
        // this test's context.
        AppContext::install(previous);
    }

    // The rows stored for address, read through a handle of the test's own.
    QList<Message> storedFrom(const QString& address) {
        // The read goes through its own database handle, so it shows what actually reached the
        // store, not what the controller kept in memory.
        return testing::storedMessages(paths.get(), address);
    }

    QTemporaryDir dir;
    std::shared_ptr<FolderPath> paths = std::make_shared<FolderPath>();
    std::shared_ptr<testing::FakeWindowService> window = std::make_shared<testing::FakeWindowService>();
    std::shared_ptr<testing::FakeWindowClose> closing = std::make_shared<testing::FakeWindowClose>();
    ServiceRegistry services;
    std::unique_ptr<AppContext> context;
    AppContext* previous = nullptr;
    RecordingDevices devices;
    RecordingConversation conversation;
    RecordingView view;
    std::unique_ptr<HomeController> controller;
};

TEST_F(HomeControllerTest, ReceivedFramesAreStoredAndHandedToBothScreens) {
    struct Case {
        QByteArray frame;
        QString type, content, sourceName;
    };
    // The expected name of the source comes from the content only for type "2": "report.pdf" stays
    // as it is, and "/home/u/a b.pdf" becomes "a b.pdf". Type "1" with an empty name gives "".
    const Case cases[] = {
        {R"({"content":"hi","name":"","type":"1"})", u"1"_s, u"hi"_s, u""_s},
        {R"({"content":"report.pdf","type":"2"})", u"2"_s, u"report.pdf"_s, u"report.pdf"_s},
        {R"({"content":"/home/u/a b.pdf","type":"2"})", u"2"_s, u"/home/u/a b.pdf"_s, u"a b.pdf"_s},
        // Any other type is a text as far as storing goes; only "2" names a file.
        {R"({"content":"x/y","type":"7"})", u"7"_s, u"x/y"_s, u""_s},
    };
    for (const Case& c : cases) {
        // Every frame comes from the same address, so all four rows are read back with one query.
        controller->tcpServerResult(TCPServer::kData, u"192.168.1.9"_s, QString::fromUtf8(c.frame));
    }
    // Rows are expected in the order the frames came, one row per frame.
    const QList<Message> stored = storedFrom(u"192.168.1.9"_s);
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].frame.toStdString());
        const Message& m = stored[i];
        EXPECT_EQ(m.ipAddress, u"192.168.1.9"_s);
        EXPECT_EQ(m.destIP, u""_s);
        EXPECT_EQ(m.status, u"0"_s);
        EXPECT_EQ(m.type, cases[i].type);
        EXPECT_EQ(m.content, cases[i].content);
        EXPECT_EQ(m.sourceName, cases[i].sourceName);
        EXPECT_TRUE(parseTimeText(m.datetime).has_value()) << m.datetime.toStdString();
        // Both screens get the record as it was built, before the insert has finished.
        ASSERT_EQ(devices.received.size(), std::size(cases));
        EXPECT_EQ(devices.received[i].content, cases[i].content);
        EXPECT_EQ(conversation.received[i].sourceName, cases[i].sourceName);
    }
}

TEST_F(HomeControllerTest, UnreadableFramesThrowAndChangeNothing) {
    // Two objects back to back, a numeric type, a missing content, an unclosed brace, and text
    // that is not JSON: each must throw.
    const char* frames[] = {
        R"({"content":"a","type":"1"}{"content":"b","type":"1"})",
        R"({"content":"a","type":1})",
        R"({"type":"1"})",
        R"({"content":"a","type":"1")",
        "garbage",
    };
    for (const char* frame : frames) {
        SCOPED_TRACE(frame);
        EXPECT_THROW(controller->tcpServerResult(TCPServer::kData, u"10.0.0.2"_s, QString::fromUtf8(frame)),
                     std::exception);
    }
    // Binding outcomes are not messages.
    controller->tcpServerResult(TCPServer::kBindFailed, {}, {});
    controller->tcpServerResult(TCPServer::kListening, {}, {});
    EXPECT_TRUE(devices.received.isEmpty());
    EXPECT_TRUE(conversation.received.isEmpty());
    EXPECT_TRUE(storedFrom(u"10.0.0.2"_s).isEmpty());
}

TEST_F(HomeControllerTest, ConversationEventsReachTheListAndTheDownloads) {
    // Two newMessage events lead to a single updateLastMessage in total, as the final check shows.
    controller->desktopConversationEvent(u"addDownload"_s, u"/tmp/a.txt"_s);
    controller->desktopConversationEvent(u"newMessage"_s, {});
    controller->phoneConversationEvent(u"newMessage"_s, {});
    controller->phoneConversationEvent(u"addDownload"_s, u"/tmp/a.txt"_s);
    controller->processDownload(u"removeDownload"_s, u"/tmp/a.txt"_s);
    // On desktops offering the same file twice lists it twice.
    EXPECT_EQ(context->listDownloads().paths(), (QStringList{u"/tmp/a.txt"_s, u"/tmp/a.txt"_s}));
    EXPECT_EQ(devices.lastMessageUpdates, 1);
}

TEST_F(HomeControllerTest, SelectionConnectsTheConversationThenRedrawsIt) {
    DeviceInfo peer{u"B"_s, u"10.77.0.2"_s, u"05"_s, {}};
    // The conversation screen is connected to the peer's address first and then redrawn.
    controller->desktopSelection(peer);
    EXPECT_EQ(conversation.calls, (QStringList{u"connect 10.77.0.2"_s, u"redraw"_s}));
    context->commukey().detach(&conversation);
    controller->desktopSelection(peer);  // no conversation shown: nothing to call
    EXPECT_EQ(conversation.calls.size(), 2);
}

TEST_F(HomeControllerTest, FirstShowStartsServicesFixesTheWindowAndCloseShutsDownOnce) {
    // Listening and SSDP binding need the private network namespace; without it the test is
    // skipped with the reason given.
    if (!testing::privateNetworkUnavailable().isEmpty()) {
        GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
    }
    // Captures console output from here on, so the test can show below that the later triggers
    // print nothing.
    ConsoleCapture console;
    controller->firstShow();
    EXPECT_TRUE(controller->server().isListening());
    EXPECT_TRUE(context->deviceSSDP().isBound());
    EXPECT_TRUE(window->calls.isEmpty()) << "the window is fixed after the first frame";
    view.drawFrame();
    // Minimum and maximum are both 759x600, which fixes the window at that size, and full screen
    // is turned off.
    EXPECT_EQ(window->calls,
              (QStringList{u"min 759x600"_s, u"max 759x600"_s, u"fullscreen off"_s}));

    // The close service's answer is true, and the controller is already shut down when it returns.
    EXPECT_TRUE(closing->close());
    EXPECT_TRUE(controller->isShutDown());
    EXPECT_FALSE(controller->server().isListening());
    EXPECT_FALSE(context->deviceSSDP().isBound());
    EXPECT_EQ(view.closedPages, 0) << "the page closes a moment later";
    EXPECT_TRUE(QTest::qWaitFor([this] { return view.closedPages == 1; }, 2000));

    // Later triggers find everything stopped and do nothing.
    const qsizetype before = console.lines.size();
    // backPressed still reports true after the shutdown.
    EXPECT_TRUE(controller->backPressed());
    controller->shutdown();
    endOfApplication();
    EXPECT_EQ(console.lines.size(), before) << console.lines.join(u'\n').toStdString();
}

TEST_F(HomeControllerTest, TheEndOfTheApplicationRunsTheShutdown) {
    if (!testing::privateNetworkUnavailable().isEmpty()) {
        GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
    }
    controller->firstShow();
    // aboutToQuit alone brings the shutdown, with no close request first.
    endOfApplication();
    EXPECT_TRUE(controller->isShutDown());
    EXPECT_FALSE(controller->server().isListening());
}

TEST_F(HomeControllerTest, RefreshEmptiesTheRegistryItself) {
    // refresh empties the list even when it holds a device with a message preview.
    context->listDevices() << DeviceInfo{u"A"_s, u"10.0.0.1"_s, u"02"_s, u"hi"_s};
    controller->refresh();
    EXPECT_TRUE(context->listDevices().isEmpty());
}

}  // namespace
}  // namespace vexo
