// The background service as Android runs it, in its own context on its own thread, with the
// interface's bridge and home controller on this one. The service listens on the real ports,
// which is safe only because the program runs in a private network namespace of its own.
#include "app/app_context.h"
#include "app/home_controller.h"
#include "chat/chat_frames.h"
#include "downloads/curl_client.h"
#include "platform/databases_path_service.h"
#include "platform/service_registry.h"
#include "service/phone_bridge.h"
#include "service/service_runner.h"
#include "support/console_capture.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"
#include "support/private_network.h"
#include "support/stored_messages.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;
using testing::ConsoleCapture;

// Stands in for the device list screen. It keeps the address of the list it was last handed and
// every new message it receives.
class RecordingDevices final : public DeviceScreen {
  public:
    void updateDevices(DeviceList& devices) override { updated = &devices; }
    void newMessage(const Message& message) override { received << message; }
    void updateLastMessage() override {}
    DeviceList* updated = nullptr;
    QList<Message> received;
};

// The conversation with the peer on loopback, open.
class RecordingConversation final : public ConversationScreen {
  public:
    // Ignores connection changes and redraws, and keeps only the messages shown.
    void upDateConnect(DeviceInfo&) override {}
    void upDateMessage(const Message& message) override { received << message; }
    void redraw() override {}
    QList<Message> received;
};

// A home view that drops the first-frame callback it is given and closes nothing.
class NoView final : public HomeView {
  public:
    void afterFirstFrame(std::function<void()>) override {}
    void closeTopPage() override {}
};

// The interface's side: its own context with the screens shown and the bridge listening.
class BridgeTest : public ::testing::Test {
  protected:
    // Only the databases path is registered. The installed context has the recording screens
    // attached to its device and conversation keys, so anything the bridge passes on reaches them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        paths->directory = dir.path();
        services.add<DatabasesPathService>(u"db"_s, paths);
        context = std::make_unique<AppContext>(services);
        previous = AppContext::install(context.get());
        context->devicekey().attach(&devices);
        context->commukey().attach(&conversation);
    }
    void TearDown() override {
        // The bridge is destroyed while its context is still installed, and only then is the
        // previous context restored.
        bridge.reset();
        AppContext::install(previous);
    }

    QList<Message> storedFrom(const QString& address) {
        return testing::storedMessages(paths.get(), address);
    }

    // This is the first member, so Android is in effect for the whole test, SetUp included, and it
    // is undone last.
    testing::PlatformScope android{Platform::android};
    QTemporaryDir dir;
    std::shared_ptr<testing::FakeDatabasesPath> paths =
        std::make_shared<testing::FakeDatabasesPath>();
    ServiceRegistry services;
    std::unique_ptr<AppContext> context;
    AppContext* previous = nullptr;
    RecordingDevices devices;
    RecordingConversation conversation;
    std::unique_ptr<PhoneBridge> bridge;
};

// The dropped payloads are: empty data, no data, not JSON, a numeric type, and two JSON objects in
// one chunk. Only the final file message is stored, and it reaches each screen once.
TEST_F(BridgeTest, OnlyAReadableChunkIsStoredAndShown) {
    ConsoleCapture console;
    bridge = std::make_unique<PhoneBridge>(*context);
    const ServicePayload dropped[] = {
        {{u"source"_s, u"10.0.0.7"_s}, {u"data"_s, u""_s}},
        {{u"source"_s, u"10.0.0.7"_s}},
        {{u"source"_s, u"10.0.0.7"_s}, {u"data"_s, u"garbage"_s}},
        {{u"source"_s, u"10.0.0.7"_s}, {u"data"_s, uR"({"content":"a","type":1})"_s}},
        {{u"source"_s, u"10.0.0.7"_s},
         {u"data"_s, uR"({"content":"a","type":"1"}{"content":"b","type":"1"})"_s}},
    };
    for (const ServicePayload& payload : dropped) {
        bridge->messageListener(payload);
    }
    // A file message of type "2". Its sourceName is expected to be the last part of the path, "a
    // b.pdf".
    bridge->messageListener(
        {{u"source"_s, u"10.0.0.7"_s}, {u"data"_s, uR"({"content":"/x/a b.pdf","type":"2"})"_s}});

    const QList<Message> stored = storedFrom(u"10.0.0.7"_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].content, u"/x/a b.pdf"_s);
    EXPECT_EQ(stored[0].sourceName, u"a b.pdf"_s);
    ASSERT_EQ(devices.received.size(), 1);
    ASSERT_EQ(conversation.received.size(), 1);
    EXPECT_TRUE(console.has(u"service message dropped"_s));
}

// A device event adds an entry whose address comes from the source and hands the context's own
// list to the screen. A leave event for the same source removes the entry.
TEST_F(BridgeTest, ADeviceEventUpdatesTheInterfacesRegistry) {
    bridge = std::make_unique<PhoneBridge>(*context);
    bridge->deviceListener({{u"source"_s, u"10.0.0.8"_s},
                            {u"data"_s, uR"({"deviceName":"Pixel","type":"01","version":"1"})"_s}});
    ASSERT_EQ(context->listDevices().size(), 1);
    EXPECT_EQ(context->listDevices()[0].deviceName, u"Pixel"_s);
    EXPECT_EQ(context->listDevices()[0].ipAddress, u"10.0.0.8"_s);
    EXPECT_EQ(devices.updated, &context->listDevices());

    bridge->deviceListener(
        {{u"source"_s, u"10.0.0.8"_s}, {u"data"_s, uR"({"action":"leave","type":"100"})"_s}});
    EXPECT_TRUE(context->listDevices().isEmpty());
}

TEST_F(BridgeTest, TheServiceIsConfiguredThenStartedOnceAccepted) {
    auto runner = std::make_shared<testing::FakeServiceRunner>();
    services.add<BackgroundServiceRunner>(u"runner"_s, runner);
    // With a fake runner registered, initializePhoneService both configures the service and starts
    // it.
    bridge = initializePhoneService(*context);
    ASSERT_TRUE(runner->configuration.has_value());
    const AndroidServiceConfiguration& android = runner->configuration->android;
    EXPECT_TRUE(android.onStart);
    EXPECT_FALSE(android.autoStart);
    EXPECT_TRUE(android.autoStartOnBoot);
    EXPECT_FALSE(android.isForegroundMode);
    EXPECT_EQ(android.notificationTitle, u"Background Service"_s);
    EXPECT_EQ(android.notificationContent, u"Preparing"_s);
    EXPECT_EQ(android.notificationId, 112233);
    EXPECT_TRUE(runner->configuration->ios.onForeground);
    EXPECT_TRUE(runner->configuration->ios.onBackground);
    EXPECT_FALSE(runner->configuration->ios.autoStart);
    EXPECT_TRUE(runner->started);
    // The service's events are listened to in this order: message, then device.
    EXPECT_EQ(runner->listenedTo, (QStringList{u"message"_s, u"device"_s}));

    auto refusing = std::make_shared<testing::FakeServiceRunner>();
    refusing->accept = false;
    // A runner that refuses the configuration is never started.
    initializeService(*refusing);
    EXPECT_FALSE(refusing->started);
}

// The real service on its thread, started as Android's start-up starts it.
class PhoneServiceTest : public BridgeTest {
  protected:
    void SetUp() override {
        // Skips before the base SetUp, so nothing is created and TearDown finds runner still null.
        if (!testing::privateNetworkUnavailable().isEmpty()) {
            GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
        }
        BridgeTest::SetUp();
        // The service builds its own registry on its thread. Capturing a copy of the lock pointer
        // means the service and the test share one lock object.
        runner = std::make_shared<ThreadServiceRunner>([lock = lock](ServiceRegistry& own) {
            own.add<DeviceInfoService>(u"device"_s, std::make_shared<testing::FakeDeviceInfo>());
            own.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
            own.add<MulticastLockService>(u"lock"_s, lock);
        });
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
        bridge = initializePhoneService(*context);
        // The lock is taken right after the chat server listens.
        ASSERT_TRUE(QTest::qWaitFor([this] { return lock->isHeld(); }, 5000));
        // The controller is built only once the lock is held, that is, once the service's chat
        // server is listening.
        controller = std::make_unique<HomeController>(*context, view);
    }
    void TearDown() override {
        // The controller goes before the service is stopped. The service is stopped and joined
        // before the interface's context is uninstalled.
        controller.reset();
        if (runner) {
            runner->stopAndWait();
        }
        BridgeTest::TearDown();
    }

    // Connects to the service's chat server on loopback; false when refused.
    static bool connectTo(QTcpSocket& socket, quint16 port) {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        // Waits up to 5 seconds for the socket to settle, either connected or back to unconnected
        // after a refusal. It succeeds only when connected.
        return QTest::qWaitFor(
                   [&socket] {
                       return socket.state() == QAbstractSocket::ConnectedState ||
                              socket.state() == QAbstractSocket::UnconnectedState;
                   },
                   5000) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }

    std::shared_ptr<testing::FakeMulticastLock> lock =
        std::make_shared<testing::FakeMulticastLock>();
    std::shared_ptr<ThreadServiceRunner> runner;
    NoView view;
    std::unique_ptr<HomeController> controller;
};

TEST_F(PhoneServiceTest, ATextForTheOpenConversationIsStoredAndShownWithItsShortTime) {
    const QDateTime relayedAt(QDate(2024, 3, 7), QTime(9, 5, 3));
    // A fixed clock, so the shown message's time, written with unpadded fields, is known in
    // advance.
    bridge->setClock([relayedAt] { return relayedAt; });

    QTcpSocket peer;
    // The service's real chat port on loopback.
    ASSERT_TRUE(connectTo(peer, TCPServer::kPort));
    peer.write(encodeTextFrame(u"hi"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !conversation.received.isEmpty(); }, 5000));

    const Message shown = conversation.received.first();
    // The source is the loopback address the test connected from. A received message has an empty
    // destination.
    EXPECT_EQ(shown.ipAddress, u"127.0.0.1"_s);
    EXPECT_EQ(shown.content, u"hi"_s);
    EXPECT_EQ(shown.type, u"1"_s);
    EXPECT_EQ(shown.destIP, u""_s);
    EXPECT_EQ(shown.status, u"0"_s);
    EXPECT_EQ(shown.datetime, u"2024-3-7 9:5:3"_s);
    ASSERT_EQ(devices.received.size(), 1);
    // The device list gets exactly the message the conversation showed.
    EXPECT_EQ(devices.received.first(), shown);

    // The service answered the peer, although it stores nothing itself.
    ASSERT_TRUE(QTest::qWaitFor([&peer] { return peer.bytesAvailable() > 0; }, 5000));
    EXPECT_EQ(peer.readAll(), encodeReplyFrame());

    // The row carries the insert's own time, padded.
    const QList<Message> stored = storedFrom(u"127.0.0.1"_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].content, u"hi"_s);
    // The stored row uses a four-digit year and two-digit hour, minute and second, unlike the
    // shown time.
    static const QRegularExpression padded(uR"(^\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d$)"_s);
    EXPECT_TRUE(padded.match(stored[0].datetime).hasMatch()) << stored[0].datetime.toStdString();
}

TEST_F(PhoneServiceTest, AFileOfferedTwiceIsListedOnceAndOneRemovalEndsIt) {
    if (!test::curlAvailable()) {
        GTEST_SKIP() << "curl is not installed";
    }
    QFile file(dir.filePath(u"notes.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("offered bytes");
    file.close();
    // Asks the service's download server for the file's name and returns the HTTP status.
    const auto status = [] { return test::curlRequest(kDownloadPort, "/notes.txt").status; };
    // What the server answers for a name it does not offer.
    const int notOffered = test::curlRequest(kDownloadPort, "/never-offered.txt").status;
    // The baseline must be neither 200 nor 0, so the final wait for it cannot end on either of
    // those.
    ASSERT_NE(notOffered, 200);
    ASSERT_NE(notOffered, 0);

    controller->processDownload(u"addDownload"_s, file.fileName());
    // The offer takes effect on the service thread, so the test polls until the file is served.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == 200; }, 5000));
    EXPECT_EQ(test::curlRequest(kDownloadPort, "/notes.txt").body, QByteArray("offered bytes"));
    // The offer went to the service's list, not to the interface's.
    EXPECT_TRUE(context->listDownloads().isEmpty());

    // A second offer of the same file, then a single removal, is enough to stop serving it.
    controller->processDownload(u"addDownload"_s, file.fileName());
    controller->processDownload(u"removeDownload"_s, file.fileName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == notOffered; }, 5000));
}

TEST_F(PhoneServiceTest, StopServiceClosesEverythingTheServiceOpened) {
    ConsoleCapture console;
    controller->drawn();  // two seconds later: "startSearch"
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.has(u"service start search"_s); }, 5000));

    // shutdown stops the service thread. Its lock must end released, having been taken at some
    // point.
    controller->shutdown();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runner->isRunning(); }, 5000));
    EXPECT_FALSE(lock->isHeld());
    EXPECT_TRUE(lock->everHeld);

    QTcpSocket late;
    // The chat port now refuses connections.
    EXPECT_FALSE(connectTo(late, TCPServer::kPort));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
    // The agent's socket is closed too: its port binds again without sharing.
    QUdpSocket discovery;
    // A bind without address sharing succeeds only if no other socket still holds the port.
    EXPECT_TRUE(discovery.bind(QHostAddress::AnyIPv4, 2023))
        << discovery.errorString().toStdString();
    // Events after the end go nowhere.
    controller->refresh();
    // With the service stopped, the refresh is logged as a dropped search event.
    EXPECT_TRUE(console.has(u"background service not running, event dropped: search"_s));
}

}  // namespace
}  // namespace vexo
