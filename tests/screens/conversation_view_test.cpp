/*
 * Checks the conversation pane, CommunicateWidget, as drawn widgets: the welcome view and its help
 * text, the switch between welcome and talk area, how message and file items look, wrapping,
 * scrolling, touch gestures, download links, dialogs, the input line and drag and drop. The
 * fixture opens a pane with no peer in a window of its own, with a chat port where nothing
 * listens, so every connection attempt fails and the connect-failed path is the one exercised.
 * choose switches the state and then redraws, as the desktop selection does. settle and waitFor
 * let deferred layouts, deletions and asynchronous history loads finish before widgets are looked
 * at. History rows are seeded through the fixture's own database handle before a peer is chosen,
 * so the first load finds them.
 */
#include "app/style.h"
#include "conversation_fixture.h"
#include "downloads/request_name.h"
#include "finger_drag.h"
#include "screens/alert_dialog.h"
#include "screens/communicate_widget.h"
#include "screens/help_text.h"
#include "screens/message_items.h"
#include "screens/message_list.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScroller>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>

namespace vexo::testing {
namespace {

using namespace Qt::StringLiterals;

// Binds port 0 for an unused port and frees it on return, leaving a port where nothing listens.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Lets posted layout requests and deferred deletions run.
void settle() {
    // Three rounds, because handling one batch of events can post another.
    for (int i = 0; i < 3; ++i) {
        // Events posted by deleteLater are not run by processEvents alone, so they are sent
        // explicitly; QPointer checks then see deleted widgets as null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The desktop pane in a window of its own, its peer's chat port a loopback port where nothing
// listens.
class ConversationViewTest : public ConversationFixture {
  protected:
    void SetUp() override {
        ConversationFixture::SetUp();
        style::installFonts();
        // No peer, so the pane starts on the welcome view; the empty callback means no events are
        // recorded.
        widget =
            std::make_unique<CommunicateWidget>(std::nullopt, EventCallback{}, nullptr, freePort());
        widget->resize(519, 600);
        widget->show();
    }
    void TearDown() override {
        widget.reset();
        ConversationFixture::TearDown();
    }
    using EventCallback = CommunicateWidget::EventCallback;

    // The desktop selection: switch to device, then draw the pane anew.
    void choose(DeviceInfo& device) {
        widget->state().upDateConnect(device);
        widget->state().redraw();
    }

    QLabel* label(const QString& name) { return widget->findChild<QLabel*>(name); }

    std::unique_ptr<CommunicateWidget> widget;
};

// (shown text, target) of every link of a rich text.
QList<std::pair<QString, QString>> linksOf(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    QList<std::pair<QString, QString>> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor()) {
                links.append({it.fragment().text(), format.anchorHref()});
            }
        }
    }
    return links;
}

QString plainTextOf(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST_F(ConversationViewTest, WelcomeViewShowsTheHelpTextWithLinksAndTheVersion) {
    ASSERT_NE(widget->findChild<QWidget*>(u"welcome"_s), nullptr);
    EXPECT_EQ(label(u"welcomeTitle"_s)->text(), u"Welcome to VEXO"_s);
    const QString expected =
        u"VEXO allows Mac, Windows, Linux, Android/iPhone to communicate with each other, send "
        "messages or files. To use this application:\n"
        "\n"
        "1, Please download applications from https://vexo.example/download.\n"
        "2, Install them on computer or phone.\n"
        "3, Run the app and it will discover all supported devices.\n"
        "4, Tap a device to connect and you can send text or files to that device.\n"
        "5, App supports drag and drop of a file to send it to other devices.\n"
        "\n"
        "\n"
        "Notes:\n"
        "1), Discovering devices works on IGMP multicast, please make sure firewall allow this "
        "application.\n"
        "2), Drag and drop functionality supports only one file at once.\n"
        "\n"
        "\n"
        "Any question please contact us: support@vexo.example."_s;
    QLabel* help = label(u"helpText"_s);
    // The whole help text is compared as read, blank lines included.
    EXPECT_EQ(plainTextOf(help->text()), expected);
    // The full stops after the addresses end the sentences; they are not part of the links.
    const QList<std::pair<QString, QString>> links = linksOf(help->text());
    EXPECT_EQ(links, (QList<std::pair<QString, QString>>{
                         {u"https://vexo.example/download"_s, u"https://vexo.example/download"_s},
                         {u"support@vexo.example"_s, u"support@vexo.example"_s}}));

    // Activating each link target opens it through the fake launcher; the bare mail address
    // becomes a mailto URL.
    for (const auto& link : links) {
        Q_EMIT help->linkActivated(link.second);
    }
    EXPECT_EQ(urls->opened, (QList<QUrl>{QUrl(u"https://vexo.example/download"_s),
                                         QUrl(u"mailto:support@vexo.example"_s)}));

    // The version arrives after the first drawing.
    EXPECT_EQ(label(u"versionLine"_s)->text(), u"VEXO "_s);
    EXPECT_TRUE(waitFor([&] { return label(u"versionLine"_s)->text() == u"VEXO 1.2.3"_s; }));
}

TEST_F(ConversationViewTest, OnIosTheHelpTextSpeaksOfPhones) {
    PlatformScope ios(Platform::ios);
    // On iOS only the first line differs from the text for the other platforms.
    EXPECT_TRUE(helpText().startsWith(u"VEXO allows smart phones and computers"_s));
    // section from index 1 takes everything after the first line, so the rest must match word for
    // word.
    EXPECT_EQ(helpText().section(u'\n', 1), usageTextOther().section(u'\n', 1));
}

TEST_F(ConversationViewTest, ThePeersNameChoosesBetweenWelcomeAndTalkArea) {
    DeviceInfo& nameless = addPeer(QString(), u"127.0.0.3"_s, u"05"_s);
    // A peer without a name keeps the welcome view and builds no talk area.
    choose(nameless);
    EXPECT_NE(widget->findChild<QWidget*>(u"welcome"_s), nullptr);
    EXPECT_EQ(widget->findChild<QWidget*>(u"talkArea"_s), nullptr);

    DeviceInfo& named = addPeer(u"Office <Mac>"_s, u"127.0.0.4"_s, u"02"_s);
    choose(named);
    EXPECT_EQ(widget->findChild<QWidget*>(u"welcome"_s), nullptr);
    // The name is shown as plain text: the angle brackets appear as typed rather than being read
    // as markup.
    EXPECT_EQ(label(u"peerName"_s)->text(), u"Office <Mac>"_s);
}

TEST_F(ConversationViewTest, MessagesStandOnTheSendersSideInTheirColours) {
    // One row received from the peer and one sent to it; the markup in the received one checks
    // that content is never rendered as HTML.
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, u"<b>hi</b>"_s)).ok());
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.3"_s, u"hello"_s)).ok());
    choose(addPeer(u"Linux box"_s, u"127.0.0.3"_s, u"05"_s));
    // Waits until both items exist, then settles so their layout and sizes are final.
    ASSERT_TRUE(waitFor([&] { return widget->findChildren<MessageItem*>().size() == 2; }));
    settle();

    struct Case {
        QString content;
        bool left;
        QColor bubble;
        QString icon;
    };
    const QList<MessageItem*> items = widget->findChildren<MessageItem*>();
    // Received messages stand on the left, in the received colour, with the peer's platform glyph;
    // sent ones stand on the right, in the sent colour, with no glyph.
    const Case cases[] = {
        {u"<b>hi</b>"_s, true, kReceivedBubble, style::glyph(style::icons::laptop)},
        {u"hello"_s, false, kSentBubble, QString()},
    };
    for (qsizetype i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.content.toStdString());
        MessageItem* item = items[i];
        auto* bubble = item->findChild<Bubble*>();
        auto* content = item->findChild<MessageText*>(u"content"_s);
        EXPECT_EQ(content->text(), c.content);  // shown as typed, never as markup
        const QRect box(bubble->mapTo(item, QPoint(0, 0)), bubble->size());
        // The bubble's centre must fall in the item's left half for a received message and in the
        // right half for a sent one.
        EXPECT_EQ(box.center().x() < item->width() / 2, c.left) << box.x() << " " << item->width();
        const QImage image = bubble->grab().toImage();
        // The pixel in the middle, three rows from the top of the bubble's own picture, samples
        // its fill colour.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 3), c.bubble);
        EXPECT_EQ(item->findChild<QLabel*>(u"platformIcon"_s)->text(), c.icon);
        const QString time = item->findChild<QLabel*>(u"timeLabel"_s)->text();
        // A message from today shows only its time as two-digit hours, minutes and seconds.
        EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(time).hasMatch())
            << time.toStdString();
    }
}

TEST_F(ConversationViewTest, AWordWiderThanTheBubbleWrapsInsteadOfBeingCut) {
    // A key or a checksum offers no place where a line may break.
    const QString word = QString(100, u'x');
    const QFontMetrics metrics(style::font(15));
    // Makes sure the word really needs at least three lines in a bubble at most 324 pixels wide,
    // whatever font is installed.
    ASSERT_GT(metrics.horizontalAdvance(word), 2 * 324);
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, word)).ok());
    choose(addPeer(u"Linux box"_s, u"127.0.0.3"_s, u"05"_s));
    ASSERT_TRUE(waitFor([&] { return widget->findChildren<MessageItem*>().size() == 1; }));
    settle();

    auto* bubble = widget->findChild<Bubble*>();
    // The bubble keeps its maximum width and grows in height to hold the wrapped word.
    EXPECT_LE(bubble->width(), 324);
    EXPECT_GE(bubble->height(), 3 * metrics.lineSpacing());
    auto* text = bubble->findChild<MessageText*>();
    EXPECT_EQ(text->text(), word);  // copied back whole

    // A wheel over the text, even with Ctrl (a zoom that would cut the text off), is left to
    // the list.
    const QPointF at = text->viewport()->rect().center();
    // A wheel event with Ctrl held, sent straight to the text's viewport.
    QWheelEvent wheel(at, text->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text->viewport(), &wheel);
    // Not accepted means the event is passed on to the list instead of being used by the text.
    EXPECT_FALSE(wheel.isAccepted());
}

TEST_F(ConversationViewTest, TheListEndsAtItsLastMessageAfterALoadAndAfterAnAppend) {
    // Thirty messages overflow the pane, so the scroll bar has a range greater than zero.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, QString::number(i))).ok());
    }
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    auto* list = widget->findChild<MessageList*>();
    QScrollBar* bar = list->verticalScrollBar();
    auto atEnd = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    ASSERT_TRUE(waitFor([&] { return widget->state().messages().size() == 30; }));
    // After the load the list sits at its last message.
    EXPECT_TRUE(waitFor(atEnd));

    // Scrolling to the top first shows that the append moves the list back to its end rather than
    // it staying there by chance.
    bar->setValue(0);
    const int before = bar->maximum();
    widget->state().upDateMessage(receivedFrom(u"127.0.0.3"_s, u"new"_s));
    // The range must grow by the new item and the bar must end at the new maximum.
    EXPECT_TRUE(waitFor([&] { return bar->maximum() > before && atEnd(); }));
}

// The widget of type W nearest to the middle of list's viewport, and its centre there.
template <typename W>
std::pair<W*, QPoint> nearestToTheMiddle(QAbstractScrollArea* list, const QString& name = {}) {
    QWidget* viewport = list->viewport();
    // Distances are measured in viewport coordinates from the viewport's vertical middle.
    const int middle = viewport->height() / 2;
    std::pair<W*, QPoint> nearest{nullptr, {}};
    for (W* candidate : list->findChildren<W*>(name)) {
        const QPoint centre = candidate->mapTo(viewport, candidate->rect().center());
        // The first candidate is always taken; later ones replace it only when they are strictly
        // nearer, so ties keep the earlier widget.
        if (!nearest.first ||
            std::abs(centre.y() - middle) < std::abs(nearest.second.y() - middle)) {
            nearest = {candidate, centre};
        }
    }
    return nearest;
}

TEST_F(ConversationViewTest, OnAPhoneAFlickNeitherSelectsNorDownloadsAndAHeldFingerOffersCopy) {
    for (int i = 0; i < 40; ++i) {
        // Odd indexes are received files of type "2", which carry download buttons, and even ones
        // are texts, so both kinds are near the middle.
        const Message message =
            i % 2 ? receivedFrom(u"127.0.0.3"_s, u"f.bin"_s, u"2"_s)
                  : receivedFrom(u"127.0.0.3"_s, u"message "_s + QString::number(i));
        ASSERT_TRUE(insertAndWait(*history, message).ok());
    }
    PlatformScope android(Platform::android);
    // A phone page given the peer directly, so it loads the history without a desktop selection.
    CommunicateWidget page(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s), EventCallback{}, nullptr,
                           freePort());
    page.resize(390, 800);
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.state().messages().size() == 40; }));
    // The wait gives the page time to redraw with the history and scroll to its end.
    QTest::qWait(500);  // drawn anew with the history and moved to its end
    settle();
    auto* list = page.findChild<MessageList*>();
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    QScrollBar* bar = list->verticalScrollBar();
    // A range above 1000 pixels leaves room for the drags below in both directions.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 1000 && bar->value() == bar->maximum(); }));

    // Towards the older messages, the finger starting on a text: the list glides on after the
    // finger lifts and no text is selected.
    auto [text, onText] = nearestToTheMiddle<MessageText>(list);
    ASSERT_NE(text, nullptr);
    // Checks that the press point is really on the text, so the drag starts on it.
    ASSERT_TRUE(text->isAncestorOf(viewport->childAt(onText)));
    const int top = bar->value();
    // A positive distance pulls the content down, towards older messages, so the bar's value
    // falls.
    fingerDrag(list, onText, 250);
    const int atLift = bar->value();
    // The list must have moved more than 100 pixels by the time the finger lifts.
    EXPECT_LT(atLift, top - 100);
    // The list then keeps moving on its own by at least another 50 pixels, the glide after a
    // flick.
    EXPECT_TRUE(waitFor([&] { return bar->value() < atLift - 50; }));
    for (const MessageText* shown : list->findChildren<MessageText*>()) {
        EXPECT_FALSE(shown->textCursor().hasSelection()) << shown->toPlainText().toStdString();
    }

    // Back towards the newest, the finger starting on a download button, which the list carries
    // along under it: a scroll, not a download.
    QScroller::scroller(viewport)->stop();
    auto [button, onButton] = nearestToTheMiddle<QToolButton>(list, u"downloadButton"_s);
    ASSERT_NE(button, nullptr);
    // The button itself must be under the point so the drag starts on it.
    ASSERT_EQ(viewport->childAt(onButton), button);
    const int before = bar->value();
    // A negative distance moves towards the newest messages, so the bar's value rises.
    fingerDrag(list, onButton, -250);
    EXPECT_GT(bar->value(), before + 100);
    // Dragging from the button scrolls and does not log a download click.
    EXPECT_FALSE(console.has(u"click download"_s));
    QScroller::scroller(viewport)->stop();
    // The list has moved, so the button nearest the middle is found again.
    std::tie(button, onButton) = nearestToTheMiddle<QToolButton>(list, u"downloadButton"_s);
    // A distance of zero is a tap, which must log exactly one download of that file.
    fingerDrag(list, onButton, 0);  // a tap
    EXPECT_EQ(console.count(u"click download http://127.0.0.3:2024/f.bin"_s), 1);

    // A finger held on a text offers the text's own menu; Select All there selects it.
    QScroller::scroller(viewport)->stop();
    // A text a few items in, scrolled into view and laid out before it is touched.
    text = list->findChildren<MessageText*>().at(5);
    list->ensureWidgetVisible(text);
    settle();
    QWidget* window = list->window();
    const QPoint on = text->mapTo(window, text->rect().center());
    // The finger is pressed and held until the menu appears, so a long press is what opens it.
    QTest::touchEvent(window, fingerDevice()).press(0, on, window);
    ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    QTest::touchEvent(window, fingerDevice()).release(0, on, window);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList entries;
    QAction* selectAll = nullptr;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // Mnemonic ampersands and the shortcut after the tab are removed, leaving the entry
            // name.
            entries << QString(action->text()).remove(u'&').section(u'\t', 0, 0);
        }
        if (action->text().remove(u'&').startsWith(u"Select All"_s)) {
            selectAll = action;
        }
    }
    // A read-only text offers only Copy and Select All.
    EXPECT_EQ(entries, (QStringList{u"Copy"_s, u"Select All"_s}));
    ASSERT_NE(selectAll, nullptr);
    selectAll->trigger();
    menu->close();
    // Select All selects the whole text of that message.
    EXPECT_EQ(text->textCursor().selectedText(), text->toPlainText());
}

// A peer writing fast to the open conversation: each message adds its item and leaves the shown
// ones be (rebuilding them all per message froze the window under a flood); a load still
// replaces them, even by a longer list.
TEST_F(ConversationViewTest, AnAppendAddsItsItemWhileALoadRedrawsAll) {
    for (const QString& text : {u"a"_s, u"b"_s}) {
        ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, text)).ok());
    }
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    // The container widget inside the list, whose layout holds one entry per message item.
    QWidget* items = widget->findChild<MessageList*>()->widget();
    auto shown = [&] {
        // QPointer turns a deleted text into null, so a rebuilt item shows as "(deleted)" instead
        // of leaving a dangling pointer.
        QList<QPointer<MessageText>> texts;
        for (int i = 0; i < items->layout()->count(); ++i) {
            if (QWidget* item = items->layout()->itemAt(i)->widget()) {
                texts << item->findChild<MessageText*>();
            }
        }
        return texts;
    };
    auto textsOf = [](const QList<QPointer<MessageText>>& texts) {
        QStringList out;
        for (const auto& text : texts) {
            out << (text ? text->text() : u"(deleted)"_s);
        }
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return textsOf(shown()) == QStringList{u"a"_s, u"b"_s}; }));
    // Pointers to the items shown before the append, kept to check later that they survive it.
    const QList<QPointer<MessageText>> before = shown();

    widget->state().upDateMessage(receivedFrom(u"127.0.0.3"_s, u"live"_s));
    settle();
    EXPECT_EQ(textsOf(shown()), (QStringList{u"a"_s, u"b"_s, u"live"_s}));
    // The old pointers still point at live texts with the same contents, so the append kept the
    // shown items and only added one.
    EXPECT_EQ(textsOf(before), (QStringList{u"a"_s, u"b"_s})) << "the shown items were rebuilt";

    for (const QString& text : {u"c"_s, u"d"_s}) {
        ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, text)).ok());
    }
    // A load from the database replaces the items, here with a longer list of four.
    widget->state().getDBMessages();
    EXPECT_TRUE(waitFor([&] {
        return textsOf(shown()) == QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    })) << textsOf(shown()).join(u", "_s).toStdString();
}

TEST_F(ConversationViewTest, TimeLabelComparesCalendarFields) {
    // "Now" is 30 seconds after midnight, so the previous day is only seconds away.
    const QDateTime now(QDate(2024, 3, 7), QTime(0, 0, 30));
    // The choice follows calendar fields, not elapsed time: the same day shows only the time,
    // another day of the same year adds month and day, another year shows the stored text
    // unchanged, unpadded fields are padded, and unreadable text comes back as it is.
    const std::pair<QString, QString> cases[] = {
        {u"2024-3-7 00:00:01"_s, u"00:00:01"_s},               // today
        {u"2024-3-6 23:59:58"_s, u"3-6 23:59:58"_s},           // yesterday, a minute ago
        {u"2024-1-15 09:05:03"_s, u"1-15 09:05:03"_s},         // this year
        {u"2024-3-7 9:5:3"_s, u"09:05:03"_s},                  // relayed by the phone service
        {u"2023-12-31 23:59:58"_s, u"2023-12-31 23:59:58"_s},  // last year: as stored
        {u"2023-3-7 10:00:00"_s, u"2023-3-7 10:00:00"_s},      // same day, other year
        {u"not a time"_s, u"not a time"_s},
    };
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(getShowTime(stored, now), shown) << stored.toStdString();
    }
}

TEST_F(ConversationViewTest, FileItemsOfferADownloadOnlyForReceivedFiles) {
    const QString longName =
        u"quarterly-report-with-a-name-far-too-long-for-three-short-lines-"
        "of-the-item.pdf"_s;
    // A received file, a file sent to the peer, and a received item of type "7" with a long name;
    // any type other than "1" is drawn as a file.
    ASSERT_TRUE(
        insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, u"a b.pdf"_s, u"2"_s, u"a b.pdf"_s))
            .ok());
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.3"_s, u"sent.zip"_s, u"2"_s)).ok());
    ASSERT_TRUE(insertAndWait(*history, receivedFrom(u"127.0.0.3"_s, longName, u"7"_s)).ok());
    choose(addPeer(u"Android"_s, u"127.0.0.3"_s, u"01"_s));
    // Waits for all three file items, then settles so the name labels have their final width.
    ASSERT_TRUE(waitFor([&] { return widget->findChildren<ShareFileItem*>().size() == 3; }));
    settle();
    const QList<ShareFileItem*> items = widget->findChildren<ShareFileItem*>();

    ShareFileItem* received = items[0];
    EXPECT_EQ(received->findChild<QLabel*>(u"fileName"_s)->text(), u"a b.pdf"_s);
    // A received file shows the peer's platform glyph and a download button, but no share symbol.
    EXPECT_EQ(received->findChild<QLabel*>(u"platformIcon"_s)->text(),
              style::glyph(style::icons::android));
    EXPECT_EQ(received->findChild<QLabel*>(u"shareSymbol"_s), nullptr);
    QTest::mouseClick(received->findChild<QToolButton*>(u"downloadButton"_s), Qt::LeftButton);
    EXPECT_TRUE(console.has(u"click download http://127.0.0.3:2024/a b.pdf"_s));
    ASSERT_EQ(urls->opened.size(), 1);
    // The opened URL carries the space as %20.
    EXPECT_EQ(urls->opened.first().toEncoded(), "http://127.0.0.3:2024/a%20b.pdf");

    ShareFileItem* sent = items[1];
    EXPECT_EQ(sent->findChild<QToolButton*>(u"downloadButton"_s), nullptr);
    QLabel* share = sent->findChild<QLabel*>(u"shareSymbol"_s);
    ASSERT_NE(share, nullptr);
    // A sent file has no download button; its share symbol is drawn in the offered-file colour.
    EXPECT_EQ(share->palette().color(QPalette::WindowText), kOfferedFile);
    QTest::mouseClick(share, Qt::LeftButton);
    // Clicking the share symbol opens nothing, so the launcher still holds only the earlier URL.
    EXPECT_EQ(urls->opened.size(), 1);
    // The symbol stands in the right half, on the sender's side.
    EXPECT_GT(share->mapTo(sent, QPoint(0, 0)).x(), sent->width() / 2);

    // Any type but "1" is a file; a long name is cut after three lines.
    const QString cut = items[2]->findChild<QLabel*>(u"fileName"_s)->text();
    // At most two line breaks means at most three lines.
    EXPECT_LE(cut.count(u'\n'), 2);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
}

TEST_F(ConversationViewTest, DownloadLinkCarriesTheNameAsPathData) {
    // Space, "?", "#" and "%" are percent-encoded, "%" even when hex digits follow it so the name
    // is not decoded into another character, and other characters are encoded as UTF-8 bytes.
    const std::pair<QString, QByteArray> cases[] = {
        {u"a b.pdf"_s, "a%20b.pdf"},
        {u"what?.txt"_s, "what%3F.txt"},
        {u"#1.txt"_s, "%231.txt"},
        {u"100%.txt"_s, "100%25.txt"},
        {u"100%41.txt"_s, "100%2541.txt"},
        {u"résumé 履歴.pdf"_s, "r%C3%A9sum%C3%A9%20%E5%B1%A5%E6%AD%B4.pdf"},
    };
    for (const auto& [name, encoded] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QUrl url = downloadUrl(u"192.168.1.20"_s, name);
        EXPECT_EQ(url.toEncoded(), "http://192.168.1.20:2024/" + encoded);
        // downloadLink is the readable form, with the name left as it is.
        EXPECT_EQ(downloadLink(u"192.168.1.20"_s, name), u"http://192.168.1.20:2024/"_s + name);
        // The sender's download server reads back the very name it offered.
        const std::optional<std::string> asked =
            requestedName(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        ASSERT_TRUE(asked.has_value());
        EXPECT_EQ(QString::fromStdString(*asked), name);
    }
}

TEST_F(ConversationViewTest, DialogsShowTheirTextsAndAnswerByButton) {
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.3"_s, u"hello"_s)).ok());
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    ASSERT_TRUE(waitFor([&] { return widget->state().messages().size() == 1; }));

    struct Case {
        QString name;
        std::function<void()> open;
        QString title;
        QString content;
        QStringList buttons;
    };
    CommunicateState& state = widget->state();
    // The dialogs are found by object name; the delete dialog is the only one with a title.
    const Case cases[] = {
        {u"deleteDialog"_s,
         [&] { state.showDeleteDialog(); },
         u"Notice"_s,
         u"Delete all chat history?"_s,
         {u"Cancel"_s, u"Delete"_s}},
        {u"connectFailedDialog"_s,
         [&] { state.showConnectFailedDialog(); },
         QString(),
         u"Connection established failed!"_s,
         {u"Cancel"_s, u"Reconnect"_s}},
        {u"dragErrorDialog"_s,
         [&] { state.showDragErrorDialog(); },
         QString(),
         u"Only support single file"_s,
         {u"OK"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.open();
        QPointer<AlertDialog> dialog = widget->findChild<AlertDialog*>(c.name);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        QLabel* title = dialog->findChild<QLabel*>(u"title"_s);
        EXPECT_EQ(title ? title->text() : QString(), c.title);
        EXPECT_EQ(dialog->findChild<QLabel*>(u"content"_s)->text(), c.content);
        QStringList buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        EXPECT_EQ(buttons, c.buttons);
        // The first button is Cancel or OK; clicking it closes the dialog and deletes it once
        // deferred deletions run.
        QTest::mouseClick(dialog->findChildren<QPushButton*>().first(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_EQ(state.messages().size(), 1);  // "Cancel" deleted nothing

    state.showDeleteDialog();
    // The last button of the delete dialog is Delete, which clears both the list and the peer's
    // stored rows.
    QTest::mouseClick(widget->findChild<AlertDialog*>()->findChildren<QPushButton*>().last(),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(state.messages(), QList<Message>());
    EXPECT_EQ(stored(u"127.0.0.3"_s), QList<Message>());

    // Each failed attempt logs a line, so a higher count shows that Reconnect started a new
    // attempt.
    const qsizetype attempts = console.count(u"connect false"_s);
    state.showConnectFailedDialog();
    QTest::mouseClick(widget->findChild<AlertDialog*>()->findChildren<QPushButton*>().last(),
                      Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return console.count(u"connect false"_s) > attempts; }));
}

TEST_F(ConversationViewTest, ATapOutsideADialogOnlyClosesIt) {
    ASSERT_TRUE(insertAndWait(*history, sentTo(u"127.0.0.3"_s, u"hello"_s)).ok());
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    ASSERT_TRUE(waitFor([&] { return widget->state().messages().size() == 1; }));
    settle();
    // A sent message makes the trash button active.
    QPointer<QToolButton> trash = widget->findChild<QToolButton*>(u"deleteButton"_s);
    QTest::mouseClick(trash, Qt::LeftButton);
    QPointer<AlertDialog> dialog = widget->findChild<AlertDialog*>(u"deleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // The tap reaches the window through the window system, on the trash button under the
    // dialog: the dialog closes as if cancelled, and the tap does nothing else.
    const QPoint onTrash = trash->mapTo(widget.get(), trash->rect().center());
    // Sent through the window handle, so the click is delivered as the window system would deliver
    // it, at the trash button's place.
    QTest::mouseClick(widget->windowHandle(), Qt::LeftButton, {}, onTrash);
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(widget->findChild<AlertDialog*>(), nullptr);
    // The click did not reach the trash button: no new dialog, and the message is still shown and
    // stored.
    EXPECT_EQ(widget->state().messages().size(), 1);
    EXPECT_EQ(stored(u"127.0.0.3"_s).size(), 1);
}

TEST_F(ConversationViewTest, EnterSendsAndAFailedSendKeepsTheText) {
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    // The attempt to the peer has failed, so any send will ask for a reconnect.
    ASSERT_TRUE(waitFor([&] { return console.has(u"connect false"_s); }));
    auto* input = widget->findChild<QLineEdit*>(u"input"_s);
    // A phone keyboard offers "Send" and corrects nothing.
    EXPECT_EQ(input->inputMethodQuery(Qt::ImEnterKeyType).toInt(), Qt::EnterKeySend);
    EXPECT_TRUE(input->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));

    // Return on an empty line neither sends nor opens a dialog.
    QTest::keyClick(input, Qt::Key_Return);  // empty: nothing happens
    EXPECT_EQ(widget->findChild<AlertDialog*>(), nullptr);

    QTest::keyClicks(input, u"Hi"_s);
    QTest::keyClick(input, Qt::Key_Return);
    // A failed send opens the reconnect dialog instead of clearing the line.
    auto* dialog = widget->findChild<AlertDialog*>(u"connectFailedDialog"_s);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Closing the dialog leaves the typed text in the input line.
    EXPECT_EQ(input->text(), u"Hi"_s);

    // A drawing of the whole screen keeps what is being typed.
    widget->state().redraw();
    // The input is looked up again because redraw builds the screen anew; the typed text must
    // survive.
    EXPECT_EQ(widget->findChild<QLineEdit*>(u"input"_s)->text(), u"Hi"_s);
}

TEST_F(ConversationViewTest, DroppedFilesReachTheControllerOnlyAsFiles) {
    const QString one = dir.filePath(u"one.txt"_s);
    const QString two = dir.filePath(u"two.txt"_s);
    for (const QString& path : {one, two}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder, which must be turned away like two files.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    choose(addPeer(u"Peer"_s, u"127.0.0.3"_s, u"02"_s));
    // Waits until the attempt has failed, so the accepted single file leads to the reconnect
    // dialog.
    ASSERT_TRUE(waitFor([&] { return console.has(u"connect false"_s); }));
    QWidget* area = widget->findChild<MessageList*>()->viewport();

    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool accepted;
        // The dialog expected after the drop, looked up by object name.
        QString dialog;  // what the drop leads to
    };
    const Case cases[] = {
        {"text only", {}, false, QString()},
        {"two files",
         {QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)},
         true,
         u"dragErrorDialog"_s},
        {"a folder", {QUrl::fromLocalFile(dir.filePath(u"folder"_s))}, true, u"dragErrorDialog"_s},
        // Offered, but the peer is not connected.
        {"one file", {QUrl::fromLocalFile(one)}, true, u"connectFailedDialog"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // The drag always carries text, so only the URLs decide whether the drag is accepted.
        data.setText(u"plain"_s);
        data.setUrls(c.urls);
        const QPoint at = area->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        // A drag is accepted only when it carries URLs; whether they name a single regular file is
        // checked at the drop.
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        if (!c.accepted) {
            continue;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drop);
        // The drop ends in a dialog: the drag error dialog for two files or a folder, the
        // reconnect dialog for one file to a peer that is not connected.
        QPointer<AlertDialog> dialog = widget->findChild<AlertDialog*>(c.dialog);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        settle();
        // Rejecting the dialog deletes it once deferred deletions run, so the next case starts
        // without one.
        EXPECT_TRUE(dialog.isNull());
    }
}

}  // namespace
}  // namespace vexo::testing
