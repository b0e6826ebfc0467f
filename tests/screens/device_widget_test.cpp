/*
 * Drives DeviceWidget through its state object, in the way the home controller does, and checks
 * its tiles, its busy flag and the two callbacks it is built with: one gets the tapped registry
 * entry and one gets a refresh flag. Each test gets a fresh, shown widget from the fixture. Its
 * callbacks append to selected_ and refreshes_, so a test can count and compare what was reported.
 * Device lists reach the widget through state().updateDevices, and tiles are read back through
 * tiles(). Taps, pulls and finger drags are QTest mouse and touch events on the tiles and the
 * scroll area, sent after posted events have been delivered so the layout is done.
 */
#include "screens/device_widget.h"
#include "app/style.h"
#include "finger_drag.h"
#include "screens/device_state.h"
#include "screens/pull_to_refresh.h"
#include "screens_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QToolButton>

namespace vexo::testing {
namespace {

// The device list as the home page holds it, with what it reports to the home page.
class DeviceWidgetTest : public ScreensTest {
  protected:
    // The base SetUp runs first, so the test's own context and temporary database are installed
    // before DeviceWidget is constructed.
    void SetUp() override {
        ScreensTest::SetUp();
        // The selection callback keeps the address of the entry it receives, so tests can compare
        // it with &registry_[i]. The refresh callback keeps each value in the order it was
        // reported.
        widget_ = std::make_unique<DeviceWidget>(
            [this](DeviceInfo& device) { selected_.push_back(&device); },
            [this](bool value) { refreshes_.push_back(value); });
        // Showing the widget lets it lay out its tiles and receive mouse events. The fixed size
        // fixes how many tiles fit in view before the list can scroll.
        widget_->resize(239, 600);
        widget_->show();
    }
    void TearDown() override {
        // The widget is destroyed before the base restores the previous context, so it never
        // outlives the context it was built under.
        widget_.reset();
        ScreensTest::TearDown();
    }

    // Tile titles in the widget's order, for comparing against the registry's order.
    QStringList titles() const {
        QStringList out;
        for (DeviceTile* tile : widget_->tiles()) {
            out << tile->title();
        }
        return out;
    }
    // One flag per tile, in tile order. A tap is expected to turn on at most one of them.
    QList<bool> highlights() const {
        QList<bool> out;
        for (DeviceTile* tile : widget_->tiles()) {
            out << tile->isHighlighted();
        }
        return out;
    }
    void tapTile(qsizetype index) {
        QCoreApplication::sendPostedEvents();  // a tile is tapped once it has been laid out
        // With no position given, QTest clicks the centre of the tile.
        QTest::mouseClick(widget_->tiles().at(index), Qt::LeftButton);
    }

    std::unique_ptr<DeviceWidget> widget_;
    // These are raw pointers into registry_, so they stay meaningful only until registry_ is
    // changed.
    std::vector<DeviceInfo*> selected_;
    std::vector<bool> refreshes_;
    // Three peers with different type codes. The tiles are expected to keep this order and to show
    // icons that follow each code.
    DeviceList registry_{peer(u"Office Mac"_s, u"10.0.0.2"_s, u"02"_s),
                         peer(u"Pixel"_s, u"10.0.0.3"_s, u"01"_s),
                         peer(u"Build box"_s, u"10.0.0.4"_s, u"05"_s)};
};

// Before any updateDevices the widget reports busy and has no tiles. The first update ends the
// busy state, even when the list is empty.
TEST_F(DeviceWidgetTest, BusyUntilTheFirstChangeThenTheListEvenWhenEmpty) {
    // The widget logs its build during construction, and the fixture's console capture records it.
    EXPECT_TRUE(console_.has(u"DeviceWidget build"_s));
    EXPECT_TRUE(widget_->isBusy());
    EXPECT_TRUE(widget_->tiles().isEmpty());

    DeviceList empty;
    widget_->state().updateDevices(empty);
    EXPECT_FALSE(widget_->isBusy());
    EXPECT_TRUE(widget_->tiles().isEmpty());
}

// Tiles are rebuilt from the registry on each updateDevices. Renames, removals and additions all
// show, and messages land on the tile whose address matches.
TEST_F(DeviceWidgetTest, TilesFollowTheRegistryAsItChanges) {
    widget_->state().updateDevices(registry_);
    EXPECT_EQ(titles(), (QStringList{u"Office Mac"_s, u"Pixel"_s, u"Build box"_s}));
    QList<char16_t> icons;
    for (DeviceTile* tile : widget_->tiles()) {
        icons << tile->icon();
    }
    EXPECT_EQ(icons, (QList<char16_t>{style::icons::computer, style::icons::android,
                                      style::icons::laptop}));

    // Changes made by the home controller show at the next change of the counter.
    registry_[1].deviceName = u"Pixel 8"_s;
    // Removing the first entry moves the renamed entry to index 0, so the expected titles start
    // with it and the new peer comes last.
    registry_.removeFirst();
    registry_ << peer(u"New one"_s, u"10.0.0.9"_s);
    widget_->state().updateDevices(registry_);
    EXPECT_EQ(titles(), (QStringList{u"Pixel 8"_s, u"Build box"_s, u"New one"_s}));

    widget_->state().newMessage(receivedFrom(u"10.0.0.4"_s, u"first line\nsecond line"_s));
    EXPECT_EQ(widget_->tiles().at(1)->preview(), u"first line\nsecond line");

    // Clearing the registry and updating again removes every tile.
    registry_.clear();
    widget_->state().updateDevices(registry_);
    EXPECT_TRUE(widget_->tiles().isEmpty());
}

// Under each platform a tap reports the registry entry itself. Only the desktop cases keep the
// tapped tile highlighted, and a second tap moves the highlight to the new tile.
TEST_F(DeviceWidgetTest, TapHighlightsOnDesktopsOnlyAndHandsOverTheRegistryEntry) {
    struct Case {
        Platform platform;
        bool highlights;
    };
    for (const Case c : {Case{Platform::linux, true}, Case{Platform::macos, true},
                         Case{Platform::android, false}, Case{Platform::ios, false}}) {
        // The platform's enum value labels any failure from this case.
        SCOPED_TRACE(static_cast<int>(c.platform));
        PlatformScope platform(c.platform);
        // Cleared for each case, so the size checks count only this case's taps.
        selected_.clear();
        widget_->rebuild();  // sizes and highlighting follow the platform of the drawing
        // After the rebuild the same registry gives fresh tiles, none of them highlighted.
        widget_->state().updateDevices(registry_);
        EXPECT_EQ(highlights(), (QList<bool>{false, false, false}));

        tapTile(1);
        ASSERT_EQ(selected_.size(), 1u);
        EXPECT_EQ(selected_[0], &registry_[1]) << "the entry itself, not a copy";
        EXPECT_EQ(highlights(), (QList<bool>{false, c.highlights, false}));

        // Tapping another tile moves the highlight, and the previously tapped tile loses it.
        tapTile(2);
        ASSERT_EQ(selected_.size(), 2u);
        EXPECT_EQ(selected_[1], &registry_[2]);
        EXPECT_EQ(highlights(), (QList<bool>{false, false, c.highlights}));
    }
}

// A rebuild after a tap clears the selected address and every highlight. The tiles come back from
// the same registry without a new update, and tapping works again afterwards.
TEST_F(DeviceWidgetTest, WholeRebuildForgetsTheTappedTile) {
    widget_->state().updateDevices(registry_);
    tapTile(0);
    ASSERT_EQ(highlights(), (QList<bool>{true, false, false}));
    // Cleared so that the build log checked next can only come from the rebuild.
    console_.lines.clear();

    widget_->rebuild();
    EXPECT_TRUE(console_.has(u"DeviceWidget build"_s));
    EXPECT_EQ(widget_->state().selectedAddress(), u"");
    EXPECT_EQ(titles(), (QStringList{u"Office Mac"_s, u"Pixel"_s, u"Build box"_s}));
    EXPECT_EQ(highlights(), (QList<bool>{false, false, false}));

    tapTile(2);
    EXPECT_EQ(highlights(), (QList<bool>{false, false, true}));
}

// The refresh button empties the very list the widget was given, reports true once and leaves an
// idle, empty widget. Lookups started before the refresh that finish afterwards must not add a
// change.
TEST_F(DeviceWidgetTest, RefreshButtonEmptiesTheRegistryItselfAndLateLookupsChangeNothing) {
    // Stored history for the first peer's address gives the update something to look up.
    store(receivedFrom(u"10.0.0.2"_s, u"hello"_s));
    widget_->state().updateDevices(registry_);  // starts lookups that answer after the refresh
    // The button is found by object name, so renaming it in the widget breaks this lookup.
    auto* refresh = widget_->findChild<QToolButton*>(u"refreshButton"_s);
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);

    EXPECT_TRUE(registry_.isEmpty());
    EXPECT_EQ(refreshes_, std::vector<bool>{true});
    EXPECT_FALSE(widget_->isBusy());
    EXPECT_TRUE(widget_->tiles().isEmpty());

    // changeCount is sampled after the refresh. A late lookup result that reached the state would
    // raise it during the 300 ms wait.
    const int count = widget_->state().changeCount();
    QTest::qWait(300);
    EXPECT_EQ(widget_->state().changeCount(), count);
    EXPECT_TRUE(registry_.isEmpty());
}

// A downward drag refreshes only when the list is at the top. Before the threshold a spinner
// follows the drag. At kPullDistance the refresh fires once, while the button is still down, and
// the drag never counts as a tap.
TEST_F(DeviceWidgetTest, PullingTheListDownFromItsTopRefreshesOnceAndSelectsNothing) {
    // Adds 25 peers, making 28 in all, so the list is taller than the widget.
    for (int i = 5; i < 30; ++i) {  // more than the list shows: it can scroll
        registry_ << peer(u"Peer "_s + QString::number(i), u"10.0.0."_s + QString::number(i),
                          u"02"_s);
    }
    widget_->state().updateDevices(registry_);
    // Delivers the layout events first, so the scroll bar's maximum is known.
    QCoreApplication::sendPostedEvents();
    auto* list = widget_->findChild<QScrollArea*>(u"deviceList"_s);
    ASSERT_NE(list, nullptr);
    // The list must be able to scroll; otherwise setValue(100) would leave it at the top and the
    // first drag would be a pull.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);

    // Scrolled down, the same drag only scrolls.
    list->verticalScrollBar()->setValue(100);
    // Tile 3 is pressed at (20, 10) and dragged down by kPullDistance + 20. From the top, that
    // drag would refresh.
    DeviceTile* tile = widget_->tiles().at(3);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(tile, QPoint(20, 10 + PullToRefresh::kPullDistance + 20));
    QTest::mouseRelease(tile, Qt::LeftButton, {},
                        QPoint(20, 10 + PullToRefresh::kPullDistance + 20));
    EXPECT_TRUE(refreshes_.empty());

    // From the top: a short pull shows the spinner coming down and refreshes nothing; let go,
    // the spinner goes.
    auto* spinner = list->findChild<QWidget*>(u"pullIndicator"_s);
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isVisible());
    list->verticalScrollBar()->setValue(0);
    tile = widget_->tiles().at(0);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 10));
    // A quarter of the pull distance is enough to show the spinner.
    QTest::mouseMove(tile, QPoint(20, 10 + PullToRefresh::kPullDistance / 4));
    ASSERT_TRUE(spinner->isVisible());
    // The spinner's y at a quarter pull. At half a pull it must be lower on screen.
    const int quarter = spinner->y();
    QTest::mouseMove(tile, QPoint(20, 10 + PullToRefresh::kPullDistance / 2));
    EXPECT_GT(spinner->y(), quarter);
    // Releasing at half the distance hides the spinner and reports neither a refresh nor a tap.
    QTest::mouseRelease(tile, Qt::LeftButton, {},
                        QPoint(20, 10 + PullToRefresh::kPullDistance / 2));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(refreshes_.empty());
    ASSERT_TRUE(selected_.empty());

    // A long one refreshes once, at once, and the spinner goes with it.
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(tile, QPoint(20, 10 + PullToRefresh::kPullDistance / 2));
    EXPECT_TRUE(spinner->isVisible());
    // Reaching kPullDistance refreshes and hides the spinner before the release.
    QTest::mouseMove(tile, QPoint(20, 10 + PullToRefresh::kPullDistance));
    EXPECT_EQ(refreshes_, std::vector<bool>{true});
    EXPECT_FALSE(spinner->isVisible());
    // The refresh empties registry_ through the widget, just as the button does.
    EXPECT_TRUE(registry_.isEmpty());
    // Dragging on to twice the distance and releasing must not report a second refresh.
    QTest::mouseMove(tile, QPoint(20, 10 + 2 * PullToRefresh::kPullDistance));
    QTest::mouseRelease(tile, Qt::LeftButton, {},
                        QPoint(20, 10 + 2 * PullToRefresh::kPullDistance));
    EXPECT_EQ(refreshes_.size(), 1u);
    EXPECT_TRUE(selected_.empty()) << "a pull is not a tap";
}

// On the phone platforms a touch drag scrolls the list, the list keeps gliding after the finger
// lifts, and the scroll bar stays hidden. On desktop the same drag leaves the list at the top and
// shows the bar.
TEST_F(DeviceWidgetTest, OnPhonesTheListFollowsTheFingerAndGlidesOnAfterAFlick) {
    // Adds 35 peers, so the scroll range is large enough for a flick to glide.
    for (int i = 5; i < 40; ++i) {
        registry_ << peer(u"Peer "_s + QString::number(i), u"10.0.0."_s + QString::number(i));
    }
    const struct {
        Platform platform;
        bool byFinger;
    } cases[] = {{Platform::linux, false}, {Platform::android, true}, {Platform::ios, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        PlatformScope platform(c.platform);
        std::vector<bool> refreshes;
        QStringList tapped;
        // A separate widget for each case, built inside the PlatformScope so it is drawn for that
        // platform. Its callbacks write to this case's locals.
        DeviceWidget widget([&](DeviceInfo& device) { tapped << device.deviceName; },
                            [&](bool value) { refreshes.push_back(value); });
        widget.resize(390, 700);
        widget.show();
        // A copy, because a refresh empties the list it is handed, and every case must start from
        // the full registry_.
        DeviceList devices = registry_;  // a refresh empties it
        widget.state().updateDevices(devices);
        auto* list = widget.findChild<QScrollArea*>(u"deviceList"_s);
        ASSERT_NE(list, nullptr);
        QScrollBar* bar = list->verticalScrollBar();
        // Waits for the layout to give more than 400 of scroll range before dragging.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 400; }, 2000));
        // The finger is the scroll bar on a phone.
        EXPECT_EQ(QTest::qWaitFor([&] { return bar->isVisible(); }, 500), !c.byFinger);

        // fingerDrag moves up by 250 in ten 10 ms steps, which is fast enough to count as a flick.
        // Moving the finger up scrolls the content down.
        fingerDrag(list, QPoint(100, 400), -250);
        const int atLift = bar->value();
        if (c.byFinger) {
            EXPECT_GT(atLift, 0);
            // The glide must carry the list more than 50 past the position it had at lift, within
            // 2 seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > atLift + 50; }, 2000))
                << "a flick glides on after the finger lifts";
        } else {
            // On desktop, 200 ms later nothing has scrolled either.
            QTest::qWait(200);
            EXPECT_EQ(bar->value(), 0);
        }

        // Back at the top a finger that does not move taps; pulling down refreshes once.
        QScroller::scroller(list->viewport())->stop();
        bar->setValue(0);
        // A zero-distance drag at y 10 lands on the first tile and counts as a tap.
        fingerDrag(list, QPoint(100, 10), 0);
        EXPECT_EQ(tapped, QStringList{u"Office Mac"_s});
        // Starting at y 50 and moving down twice kPullDistance passes the threshold. It must
        // report one refresh and no tap.
        fingerDrag(list, QPoint(100, 50), 2 * PullToRefresh::kPullDistance);
        EXPECT_EQ(refreshes, std::vector<bool>{true});
        EXPECT_EQ(tapped.size(), 1);
    }
}

}  // namespace
}  // namespace vexo::testing
