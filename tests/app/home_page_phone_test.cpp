// The home page in its phone layout, offscreen, with the platform switched to Android and to
// iOS. On iOS the home page runs discovery itself, so the program runs in a private network
// namespace of its own; there a peer's chat server may listen on the real chat port.
#include "app/app_context.h"
#include "app/home_page.h"
#include "app/home_title_bar.h"
#include "app/navigator.h"
#include "app/operator_settings.h"
#include "chat/tcpserver.h"
#include "generated/l10n.h"
#include "history/chat_db.h"
#include "platform/service_registry.h"
#include "screens/about_widget.h"
#include "screens/communicate_widget.h"
#include "screens/device_state.h"
#include "screens/device_widget.h"
#include "screens/message_items.h"
#include "screens/popup_menu.h"
#include "screens/settings_widget.h"
#include "screens/title_bar.h"
#include "support/console_capture.h"
#include "support/fake_advertising.h"
#include "support/fake_phone_services.h"
#include "support/fake_services.h"
#include "support/private_network.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vexo {
namespace {

using namespace Qt::StringLiterals;

const char* platformName(Platform platform) {
    // Only the two phone platforms are ever passed, so every value other than android is named
    // "iOS".
    return platform == Platform::android ? "Android" : "iOS";
}

class PhoneHomePage : public ::testing::TestWithParam<Platform> {
  protected:
    void SetUp() override {
        // Skipping here in SetUp skips every test of this fixture, the Android ones too, when the
        // private namespace is unavailable.
        if (!testing::privateNetworkUnavailable().isEmpty()) {
            GTEST_SKIP() << testing::privateNetworkUnavailable().toStdString();
        }
        ASSERT_TRUE(dir.isValid());
        paths->directory = dir.path();
        services.add<DatabasesPathService>(u"paths"_s, paths);
        services.add<PreferencesService>(u"prefs"_s, std::make_shared<testing::FakePreferences>());
        services.add<DeviceInfoService>(u"device"_s, std::make_shared<testing::FakeDeviceInfo>());
        services.add<PackageInfoService>(u"package"_s,
                                         std::make_shared<testing::FakePackageInfo>());
        services.add<UrlLauncherService>(u"urls"_s, urls);
        services.add<StoreReviewService>(u"store"_s, store);
        services.add<ShareService>(u"share"_s, share);
        services.add<AdvertisingService>(u"ads"_s, ads);
        services.add<PhotoPickerService>(u"photos"_s, photos);
        services.add<BackgroundServiceRunner>(u"runner"_s, runner);
        context = std::make_unique<AppContext>(services);
        // install hands back the context that was current before; TearDown puts it back.
        previous = AppContext::install(context.get());
    }
    void TearDown() override {
        // The navigator and the pages shown in it go while this test's context is still installed.
        navigator.reset();
        AppContext::install(previous);
    }

    // The home page on a phone-sized screen; iPad sizes when pad.
    void show(Platform platform, bool pad = false) {
        // emplace replaces any earlier scope. The tests that call show more than once reset the
        // scope between calls, so the platform never stays from an earlier case.
        platformScope.emplace(platform);
        // Set before the page is built, so any sizes chosen while it is built follow the kind of
        // device.
        context->global().isPad = pad;
        navigator = std::make_unique<Navigator>();
        // A raw pointer: it is handed to the navigator through setHome, and the fixture never
        // deletes it.
        home = new MyHomePage(
            *context, std::make_unique<TCPServer>(0, QHostAddress(QHostAddress::LocalHost)));
        navigator->setHome(home);
        // Phone windows are 390x844 and iPad windows 820x1180.
        navigator->resize(pad ? 820 : 390, pad ? 1180 : 844);
        navigator->show();
        // Clicks and geometry checks need a window that is exposed and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
    }

    PopupMenu* openMenu() {
        QTest::mouseClick(home->titleBar()->menuButton(), Qt::LeftButton);
        // Yields nullptr when no popup is open or when the open popup is not a PopupMenu, so
        // callers assert on the result before using it.
        return qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    }

    static QStringList texts(const PopupMenu* menu) {
        QStringList out;
        for (const PopupMenuEntry* entry : menu->entries()) {
            out << entry->text();
        }
        return out;
    }

    // Opens the conversation page with the device at address, as a tap on its tile does.
    CommunicateWidget* openConversation(const QString& name, const QString& address) {
        // The device is added to the context's list, and that same list is pushed into the device
        // widget's state. Posted events are flushed so the tile exists before the click. The click
        // always hits tile 0, so callers clear the list first when it might hold another device.
        context->listDevices() << DeviceInfo{name, address, u"02"_s, {}};
        home->deviceWidget()->state().updateDevices(context->listDevices());
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(home->deviceWidget()->tiles().at(0), Qt::LeftButton);
        return qobject_cast<CommunicateWidget*>(navigator->top());
    }

    // The page draws itself again once its version arrives; waits until that drawing is shown
    // and laid out.
    static bool settled(CommunicateWidget* page) {
        // All four must hold at once: a non-empty version, a title bar, the bar visible, and the
        // bar as wide as the page. The wait gives up after 5000 ms and returns false.
        return QTest::qWaitFor(
            [page] {
                const auto* bar = page->findChild<TitleBar*>();
                return !page->state().version().isEmpty() && bar && bar->isVisible() &&
                       bar->width() == page->width();
            },
            5000);
    }

    // Optional, so show can set the platform late, and a test can lift it with reset before
    // showing another platform.
    std::optional<testing::PlatformScope> platformScope;
    QTemporaryDir dir;
    std::shared_ptr<testing::FakeDatabasesPath> paths =
        std::make_shared<testing::FakeDatabasesPath>();
    std::shared_ptr<testing::FakeUrlLauncher> urls = std::make_shared<testing::FakeUrlLauncher>();
    std::shared_ptr<testing::FakeStoreReview> store = std::make_shared<testing::FakeStoreReview>();
    std::shared_ptr<testing::FakeShare> share = std::make_shared<testing::FakeShare>();
    std::shared_ptr<testing::FakeAdvertising> ads = std::make_shared<testing::FakeAdvertising>();
    std::shared_ptr<testing::FakePhotoPicker> photos = std::make_shared<testing::FakePhotoPicker>();
    std::shared_ptr<testing::FakeServiceRunner> runner =
        std::make_shared<testing::FakeServiceRunner>();
    ServiceRegistry services;
    std::unique_ptr<AppContext> context;
    AppContext* previous = nullptr;
    std::unique_ptr<Navigator> navigator;
    MyHomePage* home = nullptr;
};

TEST_P(PhoneHomePage, TheMenuListsItsFiveEntriesInOrderAndEachActs) {
    show(GetParam());
    ASSERT_NE(home->titleBar(), nullptr);
    // The phone layout has a title bar and no side conversation pane.
    EXPECT_EQ(home->titleBar()->titleLabel()->text(), u"VEXO"_s);
    EXPECT_EQ(home->conversationPane(), nullptr);

    PopupMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), (QStringList{u"Facebook"_s, u"Rate App"_s, u"Share App"_s, u"Settings"_s,
                                        u"About"_s}));
    for (const PopupMenuEntry* entry : menu->entries()) {
        // Every entry is 48 px tall on both platforms.
        EXPECT_EQ(entry->height(), 48) << entry->text().toStdString();
    }
    menu->close();

    // Rate App must open the store id of the platform under test.
    const QString storeId =
        QString::fromLatin1(GetParam() == Platform::android ? operator_settings::androidPackageId
                                                            : operator_settings::iosAppStoreId);
    struct Case {
        int entry;
        std::function<bool()> acted;
    };
    // Each case pairs an entry's index with a check of its effect: the social page opened, the
    // store id opened, the localized share reason shared, or a Settings or About page pushed.
    const Case cases[] = {
        {0,
         [&] {
             return urls->opened ==
                    QList<QUrl>{QUrl(QString::fromLatin1(operator_settings::socialPageAddress))};
         }},
        {1, [&] { return store->opened == QStringList{storeId}; }},
        {2, [&] { return share->shared == QStringList{S::of().sharereason()}; }},
        {3, [&] { return qobject_cast<SettingsWidget*>(navigator->top()) != nullptr; }},
        {4, [&] { return qobject_cast<AboutWidget*>(navigator->top()) != nullptr; }},
    };
    for (const Case& c : cases) {
        // The menu is opened again for every case, because a choice closes it.
        PopupMenu* open = openMenu();
        ASSERT_NE(open, nullptr);
        const QString text = open->entries().at(c.entry)->text();
        QTest::mouseClick(open->entries().at(c.entry), Qt::LeftButton);
        EXPECT_TRUE(c.acted()) << text.toStdString() << " on " << platformName(GetParam());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closes on a choice";
        // Any page pushed by a choice is popped, so each case starts from the home page and the
        // final depth is 0.
        if (navigator->depth() > 0) {
            navigator->pop();
        }
    }
    EXPECT_EQ(navigator->depth(), 0);
}

TEST_P(PhoneHomePage, TheHelpButtonOpensTheAboutPageItsBackButtonCloses) {
    show(GetParam());
    QTest::mouseClick(home->titleBar()->helpButton(), Qt::LeftButton);
    auto* about = qobject_cast<AboutWidget*>(navigator->top());
    ASSERT_NE(about, nullptr);
    auto* bar = about->findChild<TitleBar*>();
    ASSERT_NE(bar, nullptr);
    // The About page's back button pops the page, leaving the home page on top.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_EQ(navigator->top(), home);
}

TEST_P(PhoneHomePage, ATappedDeviceOpensItsPageAndClosingItRefreshesThePreviews) {
    show(GetParam());
    CommunicateWidget* page = openConversation(u"Office Mac"_s, u"10.77.0.9"_s);
    ASSERT_NE(page, nullptr);
    // Tiles are never highlighted in the phone layout, even while their conversation is open.
    EXPECT_FALSE(home->deviceWidget()->tiles().at(0)->isHighlighted()) << "never on phones";
    auto* name = page->findChild<QLabel*>(u"peerName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), u"Office Mac"_s);
    auto* bar = page->findChild<TitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->findChild<QToolButton*>(u"deleteButton"_s), nullptr);

    // What was exchanged on the page shows in the list once the page is closed.
    chatDB history(paths.get());
    // A second handle on the same database folder writes the row, as a peer's message would be
    // stored.
    history.initDB();
    std::optional<bool> stored;
    history.insertMessage(Message{{}, {}, u"10.77.0.9"_s, u"1"_s, u"see you"_s, u"0"_s, {}},
                          [&stored](const DbResult<qint64>& r) { stored = r.ok(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, 10000));
    // While the page is open the preview stays empty; it refreshes only after the page closes.
    EXPECT_EQ(home->deviceWidget()->tiles().at(0)->preview(), u""_s);
    // The title bar is looked up again, because the page may have been drawn anew and the earlier
    // pointer replaced.
    bar = page->findChild<TitleBar*>();  // the page may have been drawn anew meanwhile
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return home->deviceWidget()->tiles().at(0)->preview() == u"see you"_s; }, 5000));
}

TEST_P(PhoneHomePage, TheFileButtonOffersAFileOrOnIosAPhoto) {
    // The peer listens on loopback, on the chat port, inside the private namespace.
    QList<QString> frames;
    // The peer binds the fixed chat port on loopback, which is possible only inside the private
    // namespace.
    TCPServer peer(TCPServer::kPort, QHostAddress(QHostAddress::LocalHost));
    // Only kData frames are kept, so binding outcomes never count as frames.
    peer.start([&frames](int kind, const QString&, const QString& text) {
        if (kind == TCPServer::kData) {
            frames << text;
        }
    });
    ASSERT_TRUE(peer.isListening());
    testing::ConsoleCapture console;
    show(GetParam());
    CommunicateWidget* page = openConversation(u"Peer"_s, u"127.0.0.1"_s);
    ASSERT_NE(page, nullptr);
    // The file button is used only after the page reports its connection on the console.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.has(u"connect true"_s); }, 5000));
    auto* fileButton = page->findChild<QToolButton*>(u"fileButton"_s);
    ASSERT_NE(fileButton, nullptr);

    QTest::mouseClick(fileButton, Qt::LeftButton);
    // On Android the button opens the file chooser directly, with no popup. The test rejects it
    // and ends there.
    if (GetParam() == Platform::android) {
        // Straight to the file chooser.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        auto* chooser = page->findChild<QFileDialog*>(u"fileChooser"_s);
        ASSERT_NE(chooser, nullptr);
        chooser->reject();
        return;
    }

    auto* menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), (QStringList{u"File"_s, u"Photo"_s}));
    // On iOS both entries are 48 px tall and carry an icon.
    for (const PopupMenuEntry* entry : menu->entries()) {
        EXPECT_EQ(entry->height(), 48);
        EXPECT_NE(entry->icon(), 0);
    }
    // The fake picker returns this path. The frame sent to the peer names only the file, "IMG
    // 0001.jpg", as type "2", and the full path joins the download list.
    photos->path = dir.filePath(u"IMG 0001.jpg"_s);
    QTest::mouseClick(menu->entries().at(1), Qt::LeftButton);
    EXPECT_EQ(photos->opened, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));
    EXPECT_EQ(frames.first(), QString::fromUtf8(R"({"content":"IMG 0001.jpg","type":"2"})"));
    // iOS runs its own download server: the photo is offered from here.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return context->listDownloads().contains(photos->path); }, 5000));

    // A picker closed without a choice offers nothing; "File" opens the file chooser.
    photos->path.clear();
    QTest::mouseClick(fileButton, Qt::LeftButton);
    menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->entries().at(1), Qt::LeftButton);
    QTest::mouseClick(fileButton, Qt::LeftButton);
    menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->entries().at(0), Qt::LeftButton);
    auto* chooser = page->findChild<QFileDialog*>(u"fileChooser"_s);
    ASSERT_NE(chooser, nullptr);
    chooser->reject();
    // After the chooser is rejected, a 100 ms wait gives any stray frame time to arrive; still
    // only the photo's frame is expected.
    QTest::qWait(100);
    EXPECT_EQ(frames.size(), 1);
}

// The name generator makes the test names end in "Android" and "iOS".
INSTANTIATE_TEST_SUITE_P(Phones, PhoneHomePage, ::testing::Values(Platform::android, Platform::ios),
                         [](const ::testing::TestParamInfo<Platform>& info) {
                             return std::string(platformName(info.param));
                         });

// Sizes by the kind of device: the title bar, the device list and the conversation page.
class PhoneSizes : public PhoneHomePage {};

// Each case gives the title font, the icon font, the right margin, the banner size and ad unit,
// the gap below the banner, and the narrowest screen of that kind. For an iPad: title 36, icons
// 48, margin 36, a 728x90 banner, and 744 px as the narrowest screen.
TEST_F(PhoneSizes, TitleBarAndBannerFollowTheKindOfDevice) {
    struct Case {
        Platform platform;
        bool pad;
        int title, icon, rightMargin;
        QSize banner;
        const char* adUnit;
        int gapBelowBanner;
        int narrowestScreen;
    };
    namespace settings = operator_settings;
    const Case cases[] = {
        {Platform::android, false, 18, 28, 2, {320, 50}, settings::bannerAdUnitAndroid, 0, 320},
        {Platform::ios, false, 18, 28, 2, {320, 50}, settings::bannerAdUnitIos, 28, 320},
        {Platform::ios, true, 36, 48, 36, {728, 90}, settings::bannerAdUnitIos, 48, 744},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(platformName(c.platform)) + (c.pad ? " iPad" : " phone"));
        // Each show builds a new page that asks for its own banner, so the list is cleared before
        // counting.
        ads->banners->clear();
        show(c.platform, c.pad);
        HomeTitleBar* bar = home->titleBar();
        EXPECT_EQ(bar->titleLabel()->font().pixelSize(), c.title);
        EXPECT_EQ(bar->helpButton()->font().pixelSize(), c.icon);
        EXPECT_EQ(bar->menuButton()->font().pixelSize(), c.icon);
        const QRect menu = bar->menuButton()->geometry();
        EXPECT_EQ(bar->width() - (menu.x() + menu.width()), c.rightMargin);
        // On the narrowest screen of its kind the two buttons still sit together at the right
        // end, clear of the title.
        navigator->resize(c.narrowestScreen, navigator->height());
        const QRect help = bar->helpButton()->geometry();
        EXPECT_EQ(help.right() + 1, bar->menuButton()->x());
        EXPECT_EQ(bar->width() - (bar->menuButton()->geometry().right() + 1), c.rightMargin);
        EXPECT_LT(bar->titleLabel()->geometry().right(), help.left())
            << "the title runs under the help button";
        // A button as wide as its icon and a touch margin: the icons are where the bar puts them.
        EXPECT_LE(help.width(), c.icon + 16);

        ASSERT_EQ(ads->banners->size(), 1);
        EXPECT_EQ(ads->banners->first().size, c.banner);
        EXPECT_EQ(ads->banners->first().adUnitId, QString::fromLatin1(c.adUnit));
        EXPECT_TRUE(ads->banners->first().loaded);
        auto* slot = home->deviceWidget()->findChild<QWidget*>(u"adWidget"_s);
        ASSERT_NE(slot, nullptr);
        auto* view = slot->findChild<QWidget*>(u"bannerView"_s);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->size(), c.banner);
        // The slot's height minus the banner's height gives the gap: on an iOS phone 50 + 28 = 78
        // px, on Android no gap.
        EXPECT_EQ(slot->height() - c.banner.height(), c.gapBelowBanner);

        // Every drawing of the list brings a banner of its own.
        home->rebuild();
        EXPECT_EQ(ads->banners->size(), 2);
        EXPECT_TRUE(ads->banners->last().loaded);
        // The navigator goes before the scope is lifted, so its pages are destroyed while the
        // case's platform is still set, and the next case starts clean.
        navigator.reset();
        platformScope.reset();
    }
}

TEST_F(PhoneSizes, TheConversationPageFitsItsScreenWhateverThePeersName) {
    const QString longName =
        u"A peer whose announced name is far too long for the title bar of any phone or tablet"_s;
    struct Case {
        Platform platform;
        bool pad;
    };
    for (const Case& c :
         {Case{Platform::android, false}, Case{Platform::ios, false}, Case{Platform::ios, true}}) {
        SCOPED_TRACE(std::string(platformName(c.platform)) + (c.pad ? " iPad" : " phone"));
        show(c.platform, c.pad);
        // A phone's window is its whole screen.
        const int screenWidth = navigator->screen()->size().width();
        navigator->resize(screenWidth, navigator->height());
        // The list is emptied so the long-named peer is tile 0, the one openConversation clicks.
        context->listDevices().clear();
        CommunicateWidget* page = openConversation(longName, u"10.77.0.9"_s);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settled(page));

        // The bottom bar, input field and file button, fits the screen's width.
        EXPECT_LE(page->minimumSizeHint().width(), screenWidth);
        EXPECT_EQ(navigator->width(), screenWidth);
        auto* file = page->findChild<QToolButton*>(u"fileButton"_s);
        ASSERT_NE(file, nullptr);
        // The file button's right edge, mapped into page coordinates, must stay within the
        // screen's width.
        EXPECT_LE(file->mapTo(page, QPoint(file->width(), 0)).x(), screenWidth);

        // The name is cut short, clear of the back button and of the delete button.
        auto* bar = page->findChild<TitleBar*>();
        ASSERT_NE(bar, nullptr);
        auto* trash = bar->findChild<QToolButton*>(u"deleteButton"_s);
        ASSERT_NE(trash, nullptr);
        const QRect name = bar->titleLabel()->geometry();
        // The title ends in U+2026, the ellipsis, which shows the name was cut short.
        EXPECT_TRUE(bar->titleLabel()->text().endsWith(QChar(0x2026)));
        EXPECT_GT(name.left(), bar->backButton()->geometry().right());
        EXPECT_LT(name.right(), trash->geometry().left());

        navigator.reset();
        platformScope.reset();
    }
}

TEST_F(PhoneSizes, DeviceListAndConversationFollowTheKindOfDevice) {
    struct Case {
        Platform platform;
        bool pad;
        // The expected sizes are sorted ascending, so they read subtitle, title, icon only because
        // of that order.
        QList<int> tileSizes;  // subtitle, title, icon
        int refreshIcon, refreshBar, refreshBarMax;
        int inputFont, inputHeight, fileIcon, bottomBar, gapUnderBottomBar;
    };
    const Case cases[] = {
        {Platform::android, false, {13, 16, 48}, 28, 53, 340, 15, 60, 32, 80, 0},
        {Platform::ios, false, {13, 16, 48}, 28, 70, 340, 15, 60, 32, 104, 24},
        {Platform::ios, true, {27, 32, 84}, 48, 110, 720, 30, 80, 48, 130, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(platformName(c.platform)) + (c.pad ? " iPad" : " phone"));
        show(c.platform, c.pad);
        navigator->resize(navigator->screen()->size().width(), navigator->height());
        context->listDevices().clear();
        context->listDevices() << DeviceInfo{u"Peer"_s, u"10.77.0.9"_s, u"02"_s, {}};
        home->deviceWidget()->state().updateDevices(context->listDevices());
        QCoreApplication::sendPostedEvents();

        ASSERT_EQ(home->deviceWidget()->tiles().size(), 1);
        QList<int> tileSizes;
        // findChildren also finds grandchildren, so exactly three text-bearing parts are expected.
        // Sorting makes the order of the tile's children irrelevant.
        for (const QWidget* part : home->deviceWidget()->tiles().at(0)->findChildren<QWidget*>()) {
            tileSizes << part->font().pixelSize();
        }
        std::sort(tileSizes.begin(), tileSizes.end());
        EXPECT_EQ(tileSizes, c.tileSizes);
        auto* refresh = home->deviceWidget()->findChild<QToolButton*>(u"refreshButton"_s);
        ASSERT_NE(refresh, nullptr);
        EXPECT_EQ(refresh->font().pixelSize(), c.refreshIcon);
        // The refresh button's parent bar is checked for its height and its width.
        EXPECT_EQ(refresh->parentWidget()->height(), c.refreshBar);
        EXPECT_EQ(refresh->parentWidget()->width(), c.refreshBarMax);

        // A tap on the tile opens the conversation page, which must settle before its sizes are
        // read.
        QTest::mouseClick(home->deviceWidget()->tiles().at(0), Qt::LeftButton);
        auto* page = qobject_cast<CommunicateWidget*>(navigator->top());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settled(page));
        auto* input = page->findChild<QLineEdit*>(u"input"_s);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->font().pixelSize(), c.inputFont);
        EXPECT_EQ(input->height(), c.inputHeight);
        auto* file = page->findChild<QToolButton*>(u"fileButton"_s);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->font().pixelSize(), c.fileIcon);
        auto* bar = page->findChild<QWidget*>(u"bottomBar"_s);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->height(), c.bottomBar);
        // Only the bottom margin of the bar's layout is checked: 24 px on iOS and none on Android.
        EXPECT_EQ(bar->layout()->contentsMargins().bottom(), c.gapUnderBottomBar);

        navigator.reset();
        platformScope.reset();
    }
}

TEST_F(PhoneSizes, TheConversationsItemsFollowTheKindOfDevice) {
    struct Case {
        Platform platform;
        bool pad;
        int platformIcon, timeLabel, bubbleMargin, fileSymbol, fileName, trashAndBack;
    };
    const Case cases[] = {
        {Platform::android, false, 48, 180, 120, 68, 75, 26},
        {Platform::ios, false, 48, 180, 120, 68, 75, 26},
        {Platform::ios, true, 96, 180, 360, 130, 144, 42},
    };
    {
        // The writer lives only inside this block, so its handle is gone before any page opens the
        // database.
        chatDB writer(paths.get());
        writer.initDB();
        const QString peer = u"10.77.0.9"_s;
        // One text of 440 characters ("long words " is 11 characters, times 40), which is longer
        // than a line, and one file row named "report.pdf".
        for (const auto& [type, content] :
             {std::pair{u"1"_s, QString(u"long words "_s.repeated(40))},
              std::pair{u"2"_s, u"report.pdf"_s}}) {
            std::optional<bool> stored;
            writer.insertMessage(Message{{}, peer, {}, type, content, u"0"_s, {}},
                                 [&](const DbResult<qint64>& r) { stored = r.ok(); });
            // Each insert must finish and succeed before the next one, so the rows keep this
            // order.
            ASSERT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, 10000));
            ASSERT_TRUE(*stored);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(platformName(c.platform)) + (c.pad ? " iPad" : " phone"));
        show(c.platform, c.pad);
        context->listDevices().clear();
        CommunicateWidget* page = openConversation(u"Peer"_s, u"10.77.0.9"_s);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(settled(page));
        // Only the text row becomes a Bubble; the wait uses qWaitFor's default timeout of 5000 ms.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChildren<Bubble*>().size() == 1; }));
        QCoreApplication::sendPostedEvents();

        const auto icons = page->findChildren<QLabel*>(u"platformIcon"_s);
        const auto times = page->findChildren<QLabel*>(u"timeLabel"_s);
        // Each of the two rows has one platform icon and one time label.
        ASSERT_EQ(icons.size(), 2);
        ASSERT_EQ(times.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            EXPECT_EQ(icons[i]->font().pixelSize(), c.platformIcon);
            EXPECT_EQ(times[i]->width(), c.timeLabel);
        }
        // A text longer than a line takes the widest bubble the screen allows.
        EXPECT_EQ(page->findChild<Bubble*>()->width(),
                  page->screen()->size().width() - c.bubbleMargin);
        auto* download = page->findChild<QToolButton*>(u"downloadButton"_s);
        ASSERT_NE(download, nullptr);
        EXPECT_EQ(download->font().pixelSize(), c.fileSymbol);
        auto* name = page->findChild<QLabel*>(u"fileName"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->width(), c.fileName);
        // The delete button and the back button share one icon size: 26 px on phones and 42 px on
        // an iPad.
        auto* trash = page->findChild<QToolButton*>(u"deleteButton"_s);
        ASSERT_NE(trash, nullptr);
        EXPECT_EQ(trash->font().pixelSize(), c.trashAndBack);
        EXPECT_EQ(page->findChild<TitleBar*>()->backButton()->font().pixelSize(), c.trashAndBack);

        navigator.reset();
        platformScope.reset();
    }
}

}  // namespace
}  // namespace vexo
