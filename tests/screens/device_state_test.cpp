#include "screens/device_state.h"
#include "app/discovery_record.h"
#include "app/style.h"
#include "screens_fixture.h"

namespace vexo::testing {
namespace {

TEST(LatestMessageText, TextAsItStandsAnythingElseAsTheFileName) {
    struct Case {
        QString type;
        QString content;
        QString preview;
    };
    const Case cases[] = {
        {u"1"_s, u"hello there"_s, u"hello there"_s},
        {u"1"_s, u"/home/ann/report.pdf"_s,
         u"/home/ann/report.pdf"_s},  // a text that looks like a path
        {u"1"_s, u"two\nlines"_s, u"two\nlines"_s},
        {u"1"_s, u""_s, u""_s},
        {u"2"_s, u"/home/ann/report.pdf"_s, u"File report.pdf"_s},
        {u"2"_s, u"report.pdf"_s, u"File report.pdf"_s},
        {u"2"_s, u"/home/ann/photos/"_s, u"File photos"_s},
        {u"2"_s, u"/home/ann/photos//"_s, u"File photos"_s},
        {u"2"_s, u""_s, u"File "_s},
        {u"3"_s, u"/tmp/clip.mov"_s, u"File clip.mov"_s},
        {u""_s, u"plain"_s, u"File plain"_s},
        {u"1 "_s, u"a/b"_s, u"File b"_s},  // types are compared untrimmed
#ifndef Q_OS_WIN
        {u"2"_s, u"C:\\Users\\ann\\a.txt"_s, u"File C:\\Users\\ann\\a.txt"_s},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(latestMessageText(c.type, c.content), c.preview)
            << "type " << c.type.toStdString() << ", content " << c.content.toStdString();
    }
}

TEST(DeviceIcon, ByPlatformCode) {
    namespace icons = style::icons;
    const std::pair<QString, char16_t> cases[] = {
        {u"01"_s, icons::android},        {u"02"_s, icons::computer}, {u"03"_s, icons::phoneIphone},
        {u"04"_s, icons::desktopWindows}, {u"05"_s, icons::laptop},   {u""_s, icons::computer},
        {u"06"_s, icons::computer},       {u"1"_s, icons::computer},  {u"01 "_s, icons::computer},
    };
    for (const auto& [code, icon] : cases) {
        EXPECT_EQ(deviceIcon(code), icon) << "code '" << code.toStdString() << "'";
    }
}

using DeviceStateTest = ScreensTest;

QStringList previews(const DeviceList& devices) {
    QStringList out;
    for (const DeviceInfo& device : devices) {
        out << device.lastMessage;
    }
    return out;
}

TEST_F(DeviceStateTest, PreviewsShowTheNewestMessageEitherWayWrittenIntoTheRegistry) {
    store(sentTo(u"10.0.0.2"_s, u"older, sent"_s));
    store(receivedFrom(u"10.0.0.2"_s, u"newer, received"_s));
    store(receivedFrom(u"10.0.0.3"_s, u"older, received"_s));
    store(sentTo(u"10.0.0.3"_s, u"/home/me/newer-sent.zip"_s, u"2"_s));
    store(receivedFrom(u"10.0.0.4"_s, u"/x/y/report.pdf"_s, u"2"_s));

    DeviceState state({}, {});
    DeviceList registry{peer(u"A"_s, u"10.0.0.2"_s), peer(u"B"_s, u"10.0.0.3"_s),
                        peer(u"C"_s, u"10.0.0.4"_s), peer(u"D"_s, u"10.0.0.5"_s)};
    registry[3].lastMessage = u"left over"_s;  // a lookup that finds nothing clears it
    state.updateDevices(registry);
    EXPECT_EQ(&state.devices(), &registry);

    const QStringList expected{u"newer, received"_s, u"File newer-sent.zip"_s, u"File report.pdf"_s,
                               u""_s};
    EXPECT_TRUE(QTest::qWaitFor([&] { return previews(registry) == expected; }, 10000))
        << previews(registry).join(u" | "_s).toStdString();
    EXPECT_TRUE(console_.has(u"newer, received"_s)) << "the found row goes to the console";
}

TEST_F(DeviceStateTest, ReceivedMessageChangesThePreviewAtOnceWithoutAQuery) {
    store(receivedFrom(u"10.0.0.2"_s, u"stored earlier"_s));
    DeviceState state({}, {});
    DeviceList registry{peer(u"A"_s, u"10.0.0.2"_s), peer(u"B"_s, u"10.0.0.3"_s)};
    state.updateDevices(registry);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return registry[0].lastMessage == u"stored earlier"; }, 10000));

    struct Case {
        Message message;
        QStringList previews;
    };
    // Nothing here is stored, so a lookup would bring "stored earlier" back.
    const Case cases[] = {
        {receivedFrom(u"10.0.0.3"_s, u"hi"_s), {u"stored earlier"_s, u"hi"_s}},
        {receivedFrom(u"10.0.0.2"_s, u"/d/offer.txt"_s, u"2"_s), {u"File offer.txt"_s, u"hi"_s}},
        {receivedFrom(u"10.9.9.9"_s, u"from nobody listed"_s), {u"File offer.txt"_s, u"hi"_s}},
    };
    for (const Case& c : cases) {
        const int before = state.changeCount();
        state.newMessage(c.message);
        EXPECT_EQ(previews(registry), c.previews) << c.message.content.toStdString();
        const bool listed = c.message.ipAddress != u"10.9.9.9";
        EXPECT_EQ(state.changeCount() > before, listed) << "redrawn only for a listed peer";
    }
    QTest::qWait(200);  // room for a lookup that should not have been started
    EXPECT_EQ(previews(registry), cases[std::size(cases) - 1].previews);
}

// A registry change and a received message close together: the lookups the change started ran
// before the message was stored, so what they find must not replace the message's preview.
TEST_F(DeviceStateTest, LookupStartedBeforeAReceivedMessageDoesNotBringBackAnOlderPreview) {
    store(receivedFrom(u"10.0.0.2"_s, u"older"_s));
    DeviceState state({}, {});
    DeviceList registry{peer(u"A"_s, u"10.0.0.2"_s), peer(u"B"_s, u"10.0.0.3"_s)};
    state.updateDevices(registry);  // lookups in flight

    // As the home controller does: the insert is started, the list told at once.
    chatDB writer(paths_.get());
    writer.initDB();
    const Message newest = receivedFrom(u"10.0.0.2"_s, u"newest"_s);
    writer.insertMessage(newest);
    state.newMessage(newest);
    ASSERT_EQ(registry[0].lastMessage, u"newest");

    // One connection runs every handle's statements in order, and their results come back in
    // that order: once this answer is here, the earlier lookups' answers have been applied.
    bool fenced = false;
    writer.getLatestMessage(u"10.0.0.3"_s, [&fenced](const auto&) { fenced = true; });
    ASSERT_TRUE(QTest::qWaitFor([&fenced] { return fenced; }, 10000));
    EXPECT_EQ(previews(registry), (QStringList{u"newest"_s, u""_s}));

    // Lookups started afterwards see the stored message as usual.
    state.updateLastMessage();
    fenced = false;
    writer.getLatestMessage(u"10.0.0.3"_s, [&fenced](const auto&) { fenced = true; });
    ASSERT_TRUE(QTest::qWaitFor([&fenced] { return fenced; }, 10000));
    EXPECT_EQ(previews(registry), (QStringList{u"newest"_s, u""_s}));
}

TEST_F(DeviceStateTest, FailedLookupKeepsThePreviewAndIsLogged) {
    paths_->directory.clear();  // the database cannot be opened
    DeviceState state({}, {});
    DeviceList registry{peer(u"A"_s, u"10.0.0.2"_s)};
    state.updateDevices(registry);
    state.newMessage(receivedFrom(u"10.0.0.2"_s, u"hi"_s));
    const int count = state.changeCount();

    state.updateLastMessage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return console_.count(u"not read"_s) >= 2; }, 10000))
        << console_.lines.join(u"\n"_s).toStdString();
    EXPECT_EQ(registry[0].lastMessage, u"hi");
    EXPECT_EQ(state.changeCount(), count);
}

TEST_F(DeviceStateTest, DevicekeyGivesTheStateOnlyWhileItLives) {
    {
        DeviceState state({}, {});
        EXPECT_EQ(context_.devicekey().resolve(), &state);
    }
    EXPECT_EQ(context_.devicekey().resolve(), nullptr);
}

// A peer sending presence records under two names in turn renames itself with every one, and
// each change of the registry has the list look up every listed peer's newest message. Those
// lookups share the one database connection with storing and loading conversations, so they
// must not pile up faster than the database answers them.
TEST_F(DeviceStateTest, APeerRenamingItselfOverAndOverDoesNotPileUpLookups) {
    constexpr int kPeers = 30;
    for (int i = 0; i < kPeers; ++i) {
        store(receivedFrom(u"10.0.0.%1"_s.arg(i + 2), u"latest"_s));
    }
    DeviceState state({}, {});
    DeviceList& registry = context_.listDevices();
    for (int i = 0; i < kPeers; ++i) {
        registry << peer(u"P"_s, u"10.0.0.%1"_s.arg(i + 2));
    }
    state.updateDevices(registry);

    // One record per turn of the event loop, as the discovery socket hands them over.
    for (int i = 0; i < 3000; ++i) {
        updateDiscoveryRecord(registry, context_.devicekey(),
                              uR"({"deviceName":"%1","type":"05"})"_s.arg(i % 2), u"10.0.0.2"_s);
        QCoreApplication::processEvents();
    }
    const qsizetype answeredBefore = console_.count(u"content: latest"_s);

    chatDB fence(paths_.get());
    fence.initDB();
    bool fenced = false;
    fence.getLatestMessage(u"10.0.0.2"_s, [&fenced](const auto&) { fenced = true; });
    ASSERT_TRUE(QTest::qWaitFor([&fenced] { return fenced; }, 60000));
    EXPECT_LE(console_.count(u"content: latest"_s) - answeredBefore, 2 * kPeers)
        << "lookups were still waiting when the renaming stopped";
    EXPECT_EQ(previews(registry), QStringList(kPeers, u"latest"_s));
}

}  // namespace
}  // namespace vexo::testing
