#include "screens/communicate_state.h"
#include "chat/chat_frames.h"
#include "chat/tcpserver.h"
#include "conversation_fixture.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace vexo::testing {
namespace {

using namespace Qt::StringLiterals;

// Records what the controller asks of its screen; dialogs and the chooser wait for the test.
class FakeView final : public CommunicateView {
  public:
    // Keeping the answer instead of calling it lets the test choose the button later; a set
    // function also shows that the dialog was asked for.
    void showDeleteDialog(std::function<void(bool)> answer) override { deleteAnswer = answer; }
    void showConnectFailedDialog(std::function<void(bool)> answer) override {
        connectFailedAnswer = answer;
    }
    void showDragErrorDialog() override { dragError = true; }
    // The chooser is kept so the test can answer with a path or, with an empty string, as if
    // cancelled.
    void openFileChooser(std::function<void(const QString&)> chosen) override { chooser = chosen; }
    void scrollToEndAnimated() override { scrolledAnimated = true; }
    void jumpToEnd() override { jumped = true; }
    void clearInput() override { inputCleared = true; }
    void redraw() override { redrawn = true; }

    // An empty function means the request never came; the tests check these members as booleans.
    std::function<void(bool)> deleteAnswer;
    std::function<void(bool)> connectFailedAnswer;
    std::function<void(const QString&)> chooser;
    bool dragError = false;
    bool scrolledAnimated = false;
    bool jumped = false;
    bool inputCleared = false;
    bool redrawn = false;
};

using Event = std::pair<QString, QString>;

// Binding port 0 lets the system pick an unused port; the probe closes on return, so the server
// and the state can use that port.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The peer A is a real chat server on 127.0.0.1; nothing listens at 127.0.0.2 (peer B).
class CommunicateStateTest : public ConversationFixture {
  protected:
    // The server is started before the state exists so peer A's port is already listening, and A
    // is added first so it sits at index 0 and B at index 1.
    void SetUp() override {
        ConversationFixture::SetUp();
        ASSERT_TRUE(startServer());
        addPeer(u"Peer A"_s, u"127.0.0.1"_s, u"02"_s);
        addPeer(u"Peer B"_s, u"127.0.0.2"_s, u"01"_s);
        // The state connects to peers on the same port the test server listens on.
        state = std::make_unique<CommunicateState>(
            view,
            [this](const QString& e, const QString& v) {
                // Events are recorded in order so tests can check both which events came and in
                // what sequence.
                events.append({e, v});
            },
            port);
    }
    void TearDown() override {
        // The state goes first, before the fixture closes the history database and restores the
        // previous app context that the state uses.
        state.reset();
        ConversationFixture::TearDown();
    }

    bool startServer() {
        // Replaces any earlier server, so a test that closed the server can start it again on the
        // same port.
        server = std::make_unique<TCPServer>(port, QHostAddress::LocalHost);
        server->start([this](int kind, const QString&, const QString& data) {
            // Only data frames are kept; every other kind the server reports is ignored.
            if (kind == TCPServer::kData) {
                frames << data;
            }
        });
        // Returning the listening state lets a failed bind stop the test at once.
        return server->isListening();
    }

    // The connection outcomes reported so far.
    qsizetype outcomes() const {
        // Both outcomes are counted so choose waits for an attempt that fails as well as for one
        // that succeeds.
        return console.count(u"connect true"_s) + console.count(u"connect false"_s);
    }

    // Chooses device and waits for the attempt's outcome.
    void choose(DeviceInfo& device) {
        // The count taken before the attempt keeps an earlier outcome line from ending the wait.
        const qsizetype before = outcomes();
        state->upDateConnect(device);
        ASSERT_TRUE(waitFor([&] { return outcomes() > before; }));
    }

    // Filled in when the fixture is constructed, before SetUp starts the server on it.
    const quint16 port = freePort();
    std::unique_ptr<TCPServer> server;
    QStringList frames;
    // Entries of the registry, looked up at each use: adding to it moves them.
    DeviceInfo& peerA() { return appContext.listDevices()[0]; }
    DeviceInfo& peerB() { return appContext.listDevices()[1]; }
    FakeView view;
    QList<Event> events;
    // Declared after view and events, so it is destroyed before them and its callbacks never refer
    // to destroyed members.
    std::unique_ptr<CommunicateState> state;
};

TEST_F(CommunicateStateTest, SentTextIsWrittenStoredShownAndClearsTheInput) {
    struct Case {
        Platform platform;
        QList<Event> events;
    };
    // On macOS a send reports newMessage; on Android it reports nothing, as the comment on the
    // case says.
    const Case cases[] = {
        {Platform::macos, {{u"newMessage"_s, QString()}}},
        {Platform::android, {}},  // a phone refreshes previews when its page closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platformCode(c.platform).toStdString());
        PlatformScope platform(c.platform);
        // Frames, events and view flags are cleared so the second platform case sees only its own
        // send.
        frames.clear();
        events.clear();
        // Assigning to view replaces its fields in place, so the state still refers to the same
        // FakeView object.
        view = FakeView();
        choose(peerA());
        ASSERT_EQ(state->client().connectState(), TCPClient::kConnected);
        // A line break and trailing spaces check that the text is stored and sent exactly as
        // typed, not trimmed.
        const QString text = u"Hi there\nsecond line  "_s;
        state->sendText(text);

        ASSERT_TRUE(waitFor([&] { return !state->messages().isEmpty(); }));
        const Message shown = state->messages().last();
        EXPECT_EQ(shown.content, text);
        // Type "1" marks a text; a sent message has no sender address and names the peer as its
        // destination.
        EXPECT_EQ(shown.type, u"1"_s);
        EXPECT_EQ(shown.ipAddress, QString());
        EXPECT_EQ(shown.destIP, u"127.0.0.1"_s);
        // The time is only checked to be readable, since it depends on the clock.
        EXPECT_TRUE(parseTimeText(shown.datetime).has_value()) << shown.datetime.toStdString();
        EXPECT_TRUE(view.inputCleared);
        EXPECT_EQ(events, c.events);
        // The stored row matches the shown one field for field, apart from the times that stored
        // leaves out.
        EXPECT_EQ(stored(u"127.0.0.1"_s).last(),
                  (Message{{}, {}, u"127.0.0.1"_s, u"1"_s, text, u"0"_s, {}}));
        ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
        // The server must receive the very frame that encodeTextFrame builds for the text.
        EXPECT_EQ(frames.first(), QString::fromUtf8(encodeTextFrame(text)));
        // A send jumps to the end of the list at once instead of scrolling there with an
        // animation.
        EXPECT_TRUE(waitFor([&] { return view.jumped; }));
    }
}

TEST_F(CommunicateStateTest, EmptyTextIsNotSent) {
    choose(peerA());
    state->sendText(QString());
    EXPECT_EQ(state->messages(), QList<Message>());
    // No reconnect dialog either: an empty text is turned away before the connection is looked at.
    EXPECT_FALSE(view.connectFailedAnswer);
    EXPECT_EQ(stored(u"127.0.0.1"_s), QList<Message>());
}

TEST_F(CommunicateStateTest, SendingWithoutConnectionOffersReconnectAndStoresNothing) {
    struct Case {
        const char* name;
        bool waitForFailure;  // else the attempt is still pending
        bool file;
    };
    const Case cases[] = {
        {"text while pending", false, false},
        {"text after failure", true, false},
        {"file while pending", false, true},
        {"file after failure", true, true},
    };
    // Peer B's address has no listener, so each attempt ends closed; the cases send either before
    // or after that outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = FakeView();
        events.clear();
        // Each case starts a new attempt to B; the view and events are reset first so earlier
        // cases leave no trace.
        state->upDateConnect(peerB());
        if (c.waitForFailure) {
            ASSERT_TRUE(
                waitFor([&] { return state->client().connectState() == TCPClient::kClosed; }));
        } else {
            // In the pending cases only "not connected" is required; the attempt may already have
            // ended.
            ASSERT_NE(state->client().connectState(), TCPClient::kConnected);
        }
        if (c.file) {
            state->sendFile(u"/tmp/report.pdf"_s);
        } else {
            state->sendText(u"Hi"_s);
        }
        // Whether a text or a file and whether pending or failed, the send asks for the reconnect
        // dialog and changes nothing else.
        EXPECT_TRUE(view.connectFailedAnswer);
        EXPECT_FALSE(view.inputCleared);
        EXPECT_EQ(state->messages(), QList<Message>());
        EXPECT_EQ(events, QList<Event>());
        EXPECT_EQ(stored(u"127.0.0.2"_s), QList<Message>());
    }
    // At least one failure must be logged, showing that the attempts were really made to an
    // address where nothing listens.
    EXPECT_TRUE(waitFor([&] { return console.has(u"connect false"_s); }));
}

TEST_F(CommunicateStateTest, ReconnectStartsANewAttemptToThePeer) {
    // With the server closed, the first attempt to A ends closed.
    server->close();
    choose(peerA());
    ASSERT_EQ(state->client().connectState(), TCPClient::kClosed);
    state->sendText(u"Hi"_s);
    ASSERT_TRUE(view.connectFailedAnswer);

    // The server listens again on the same port before the test answers Reconnect, so the new
    // attempt can succeed.
    ASSERT_TRUE(startServer());
    // Answering true is the Reconnect button.
    view.connectFailedAnswer(true);
    ASSERT_TRUE(waitFor([&] { return state->client().connectState() == TCPClient::kConnected; }));
    EXPECT_TRUE(console.has(u"connect true"_s));
    // The failed text was not resent: the user sends it again.
    state->sendText(u"Hi"_s);
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
    EXPECT_EQ(frames.first(), QString::fromUtf8(encodeTextFrame(u"Hi"_s)));
}

TEST_F(CommunicateStateTest, ChosenFileIsOfferedByNameAndRegisteredByPath) {
    choose(peerA());
    state->chooseFile();
    ASSERT_TRUE(view.chooser);
    // An empty path is a cancelled chooser: nothing is sent, stored or reported.
    view.chooser(QString());  // cancelled
    EXPECT_EQ(events, QList<Event>());

    // A space in the name checks that the shown name is the plain base name.
    const QString path = u"/Users/u/Documents/a b.pdf"_s;
    state->chooseFile();
    view.chooser(path);
    ASSERT_TRUE(waitFor([&] { return !state->messages().isEmpty(); }));
    // The full path is reported with addDownload; only the base name is shown, stored and offered
    // to the peer.
    EXPECT_EQ(events, (QList<Event>{{u"newMessage"_s, QString()}, {u"addDownload"_s, path}}));
    EXPECT_EQ(state->messages().last().content, u"a b.pdf"_s);
    // Type "2" marks a file offer.
    EXPECT_EQ(state->messages().last().type, u"2"_s);
    EXPECT_EQ(stored(u"127.0.0.1"_s),
              (QList<Message>{{{}, {}, u"127.0.0.1"_s, u"2"_s, u"a b.pdf"_s, u"0"_s, {}}}));
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
    // The server receives an offer frame built from the name alone, never the local path.
    EXPECT_EQ(frames.first(), QString::fromUtf8(encodeFileOfferFrame(u"a b.pdf"_s)));
}

TEST_F(CommunicateStateTest, OnlyASingleRegularFileCanBeDropped) {
    // The files are created empty in the fixture's temporary directory; only their existence
    // matters.
    const QString one = dir.filePath(u"one.txt"_s);
    const QString two = dir.filePath(u"two.txt"_s);
    for (const QString& path : {one, two}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    struct Case {
        const char* name;
        QStringList items;
        bool offered;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"two files", {one, two}, false},
        {"a folder", {dir.filePath(u"folder"_s)}, false},
        {"a file that is gone", {dir.filePath(u"gone.txt"_s)}, false},
        {"one file", {one}, true},
    };
    // Connected once for every case, so a rejected drop shows the drag error dialog and never the
    // reconnect dialog.
    choose(peerA());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same view serves every case, so its flag is reset by hand.
        view.dragError = false;
        events.clear();
        state->dropFile(c.items);
        EXPECT_EQ(view.dragError, !c.offered);
        if (c.offered) {
            // An accepted drop reports two events, the newMessage of the send and then addDownload
            // with the dropped path.
            ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
            EXPECT_EQ(events.last(), (Event{u"addDownload"_s, one}));
        } else {
            EXPECT_EQ(events, QList<Event>());
        }
    }
    // Only the single-file case sent anything: exactly one offer frame, carrying the file's name.
    ASSERT_TRUE(waitFor([&] { return frames.size() == 1; }));
    EXPECT_EQ(frames.first(), QString::fromUtf8(encodeFileOfferFrame(u"one.txt"_s)));
}

TEST_F(CommunicateStateTest, DeleteRemovesOnlyThePeersHistoryAndCancelKeepsIt) {
    // Two rows belong to A and one to another address, which the delete must leave alone.
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.1"_s, u"from A"_s)).ok());
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.1"_s, u"to A"_s)).ok());
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.7"_s, u"from C"_s)).ok());
    choose(peerA());
    state->getDBMessages();
    ASSERT_TRUE(waitFor([&] { return state->messages().size() == 2; }));
    // The received row was inserted first and is shown first.
    EXPECT_EQ(state->messages().first().content, u"from A"_s);  // oldest first

    state->showDeleteDialog();
    ASSERT_TRUE(view.deleteAnswer);
    // false is Cancel: messages, events and stored rows all stay as they were.
    view.deleteAnswer(false);
    EXPECT_EQ(state->messages().size(), 2);
    EXPECT_EQ(events, QList<Event>());
    EXPECT_EQ(stored(u"127.0.0.1"_s).size(), 2);

    // changeCount tells how many times the state reported a change; the delete must add exactly
    // one.
    const int before = state->changeCount();
    state->showDeleteDialog();
    view.deleteAnswer(true);
    EXPECT_EQ(state->messages(), QList<Message>());
    EXPECT_EQ(state->changeCount(), before + 1);
    EXPECT_TRUE(console.has(u"delete"_s));
    // The delete reports newMessage with an empty value and removes only A's rows from the
    // database.
    EXPECT_EQ(events, (QList<Event>{{u"newMessage"_s, QString()}}));
    EXPECT_EQ(stored(u"127.0.0.1"_s), QList<Message>());
    EXPECT_EQ(stored(u"127.0.0.7"_s).size(), 1);
}

TEST_F(CommunicateStateTest, ReceivedMessageShowsOnlyInItsOwnConversation) {
    const Message fromA = receivedFrom(u"127.0.0.1"_s, u"hi"_s);
    const Message fromB = receivedFrom(u"127.0.0.2"_s, u"hello"_s);

    // With no peer chosen, an incoming message is dropped instead of shown.
    state->upDateMessage(fromA);  // no peer chosen yet
    EXPECT_EQ(state->messages(), QList<Message>());

    choose(peerA());
    const int before = state->changeCount();
    // A message from B while A is open is ignored without counting a change.
    state->upDateMessage(fromB);
    EXPECT_EQ(state->messages(), QList<Message>());
    EXPECT_EQ(state->changeCount(), before);

    // A message from A is appended, counted once, and moves the list to its end.
    state->upDateMessage(fromA);
    EXPECT_EQ(state->messages(), QList<Message>{fromA});
    EXPECT_EQ(state->changeCount(), before + 1);
    EXPECT_TRUE(waitFor([&] { return view.jumped; }));
}

TEST_F(CommunicateStateTest, ChoosingTheCurrentPeerAgainReconnectsAndReloads) {
    // A plain QTcpServer lets the test see every connection the state opens and when the old one
    // closes.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    // A second state of its own, with no event callback, connecting to that port.
    CommunicateState own(view, {}, peer.serverPort());
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.1"_s, u"kept"_s)).ok());

    own.upDateConnect(peerA());
    ASSERT_TRUE(waitFor([&] { return peer.hasPendingConnections(); }));
    QTcpSocket* first = peer.nextPendingConnection();
    // This message is only in memory, not in the database, so the reload after reconnecting must
    // not show it.
    own.upDateMessage(receivedFrom(u"127.0.0.1"_s, u"hi"_s));
    ASSERT_EQ(own.messages().size(), 1);

    const int before = own.changeCount();
    // Choosing the same peer again clears the list, counts one change, drops the old socket and
    // connects anew.
    own.upDateConnect(peerA());
    EXPECT_EQ(own.messages(), QList<Message>());
    EXPECT_EQ(own.changeCount(), before + 1);
    EXPECT_TRUE(waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitFor([&] { return peer.hasPendingConnections(); }));

    own.getDBMessages();
    ASSERT_TRUE(waitFor([&] { return !own.messages().isEmpty(); }));
    EXPECT_EQ(own.messages().first().content, u"kept"_s);
    // A finished history load scrolls to the end with an animation, unlike a send or an incoming
    // message.
    EXPECT_TRUE(waitFor([&] { return view.scrolledAnimated; }));
}

TEST_F(CommunicateStateTest, AHistoryLoadThatEndsAfterAnotherChoiceIsDropped) {
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.1"_s, u"from A"_s)).ok());
    choose(peerA());
    // A's load is requested and peer B is chosen before its result can come back.
    state->getDBMessages();
    state->upDateConnect(peerB());
    // Results come back in the order asked for: once this one is in, A's load has ended too.
    stored(u"127.0.0.1"_s);
    // A's rows arrive after B was chosen and are dropped, so B's conversation stays empty.
    EXPECT_EQ(state->messages(), QList<Message>());
}

// A message that comes in while the history loads is stored after the load's query ran, as the
// home controller asks for its insert just before handing it over: the loaded rows cannot hold
// it, yet it must stay on screen after them.
TEST_F(CommunicateStateTest, AMessageReceivedDuringAHistoryLoadStaysAfterTheLoadedRows) {
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.1"_s, u"earlier"_s)).ok());
    choose(peerA());
    state->getDBMessages();
    const Message arriving = receivedFrom(u"127.0.0.1"_s, u"just now"_s);
    // Stored first and handed over next, in the order the comment above describes.
    history->insertMessage(arriving);
    state->upDateMessage(arriving);

    const auto shown = [&] {
        QStringList contents;
        for (const Message& m : state->messages()) {
            contents << m.content;
        }
        return contents;
    };
    // The animated scroll marks the end of the load.
    ASSERT_TRUE(waitFor([&] { return view.scrolledAnimated; }));  // the load has ended
    // The loaded row comes first and the message that arrived during the load stays after it.
    EXPECT_EQ(shown(), (QStringList{u"earlier"_s, u"just now"_s}));

    // The next load finds it stored and shows it once.
    view.scrolledAnimated = false;
    state->getDBMessages();
    ASSERT_TRUE(waitFor([&] { return view.scrolledAnimated; }));
    // The second load returns both rows from the database and the arriving message is not shown
    // twice.
    EXPECT_EQ(shown(), (QStringList{u"earlier"_s, u"just now"_s}));
}

TEST_F(CommunicateStateTest, PeerFollowsTheRegistryEntryAndOutlivesIt) {
    choose(peerA());
    // Renaming the registry entry shows through the state at once, so the state still follows that
    // entry.
    peerA().deviceName = u"Renamed A"_s;
    EXPECT_EQ(state->peer().deviceName, u"Renamed A"_s);

    // Clearing the list stands for a device refresh; the state keeps the last values it saw,
    // including the new name.
    appContext.listDevices().clear();  // a refresh
    EXPECT_EQ(state->peer(), (DeviceInfo{u"Renamed A"_s, u"127.0.0.1"_s, u"02"_s, QString()}));
    // Messages from that address are still shown after the entry is gone.
    state->upDateMessage(receivedFrom(u"127.0.0.1"_s, u"still here"_s));
    EXPECT_EQ(state->messages().size(), 1);
}

TEST_F(CommunicateStateTest, FirstShowConnectsAPhonePageAndFetchesTheVersion) {
    {
        PlatformScope phone(Platform::android);
        // Built in its own block so it is destroyed before view is replaced below.
        CommunicateState page(view, {}, port);
        // On Android firstShow takes the peer, connects, redraws and fetches the version from the
        // fake package service.
        page.firstShow(peerA());
        EXPECT_EQ(page.peer(), peerA());
        EXPECT_TRUE(waitFor([&] { return page.client().connectState() == TCPClient::kConnected; }));
        EXPECT_TRUE(waitFor([&] { return view.redrawn; }));
        EXPECT_EQ(page.version(), u"1.2.3"_s);
    }
    view = FakeView();
    // With no peer, firstShow only redraws: no address and no connection attempt.
    state->firstShow(std::nullopt);  // the desktop pane waits for a choice
    EXPECT_TRUE(waitFor([&] { return view.redrawn; }));
    EXPECT_EQ(state->peer().ipAddress, QString());
    EXPECT_EQ(state->client().connectState(), TCPClient::kNeverConnected);
}

TEST_F(CommunicateStateTest, AFileOfferedAsThePageClosesIsStillStoredAndRegistered) {
    PlatformScope phone(Platform::android);
    QList<Event> pageEvents;
    // A page of its own on Android, whose events go to a local list.
    auto page = std::make_unique<CommunicateState>(
        view,
        [&](const QString& e, const QString& v) {
            pageEvents.append({e, v});
        },
        port);
    page->firstShow(peerA());
    ASSERT_TRUE(waitFor([&] { return page->client().connectState() == TCPClient::kConnected; }));
    const QString path = u"/home/u/late offer.bin"_s;
    page->sendFile(path);
    page.reset();  // back pressed before the insert answered
    // Only addDownload is reported, synchronously; on Android no newMessage follows the send.
    EXPECT_EQ(pageEvents, (QList<Event>{{u"addDownload"_s, path}}));
    // The insert and the offer frame still complete after the page that asked for them is gone.
    EXPECT_TRUE(waitFor([&] { return stored(u"127.0.0.1"_s).size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return frames.size() == 1; }));
}

TEST_F(CommunicateStateTest, ClosingTheScreenLogsAndLetsGoOfTheHandle) {
    // While it exists the state can be reached through the app context's handle.
    EXPECT_EQ(appContext.commukey().resolve(), state.get());
    choose(peerA());
    state.reset();
    EXPECT_TRUE(console.has(u"communicat ui dispose"_s));
    // Destroying the state logs its dispose line and empties the handle.
    EXPECT_EQ(appContext.commukey().resolve(), nullptr);
}

}  // namespace
}  // namespace vexo::testing
