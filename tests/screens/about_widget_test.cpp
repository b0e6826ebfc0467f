/*
 * Checks the about page: the help text chosen for each platform, a version line filled in later
 * from the package service and asked for only once, an address in the version line drawn as a link
 * that opens nothing, and help links and the back button working inside a Navigator. Each case
 * builds the page under ConversationFixture, whose fake package and URL services count and record
 * what the page asks of them.
 */
#include "screens/about_widget.h"
#include "app/navigator.h"
#include "conversation_fixture.h"

#include <QLabel>
#include <QTextDocument>
#include <QToolButton>

namespace vexo::testing {
namespace {

using namespace Qt::StringLiterals;

using AboutWidgetTest = ConversationFixture;

// Lays the label's rich text out in a QTextDocument so assertions compare what the reader sees,
// with tags and entities gone, rather than the markup.
QString plainTextOf(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST_F(AboutWidgetTest, HelpTextFollowsTheNameAsThePlatformWants) {
    // macOS and Android share one opening; only iOS gets the wording about phones and computers.
    const std::pair<Platform, QString> cases[] = {
        {Platform::macos, u"VEXO allows Mac, Windows, Linux, Android/iPhone"_s},
        {Platform::android, u"VEXO allows Mac, Windows, Linux, Android/iPhone"_s},
        {Platform::ios, u"VEXO allows smart phones and computers"_s},
    };
    for (const auto& [platform, start] : cases) {
        SCOPED_TRACE(platformCode(platform).toStdString());
        // The page is built inside the platform scope, so the help text is chosen for that case's
        // platform.
        PlatformScope scope(platform);
        AboutWidget page;
        page.show();
        const QString text = plainTextOf(page.findChild<QLabel*>(u"helpText"_s)->text());
        // On failure only the first 60 characters are printed, which is enough to tell which
        // opening was picked.
        EXPECT_TRUE(text.startsWith(start)) << text.left(60).toStdString();
        // The closing contact sentence is the same on every platform.
        EXPECT_TRUE(text.endsWith(u"contact us: support@vexo.example."_s));
    }
}

TEST_F(AboutWidgetTest, VersionIsAskedForOnceAndShownAfterTheName) {
    AboutWidget page;
    page.show();
    auto versionLine = [&] {
        return plainTextOf(page.findChild<QLabel*>(u"versionLine"_s)->text());
    };
    // Right after the first show the line holds the name and an empty version: the version arrives
    // later, so the first drawing does not wait for it.
    EXPECT_EQ(versionLine(), u"VEXO "_s);
    // waitFor keeps the event loop running until the fetched version is drawn, for at most five
    // seconds.
    EXPECT_TRUE(waitFor([&] { return versionLine() == u"VEXO 1.2.3"_s; }));

    // A second show must reuse the version already fetched.
    page.hide();
    page.show();
    // Lets anything a second request would have posted run before the fake's call count is read.
    QCoreApplication::processEvents();
    // asked counts calls to the fake package service; 1 means hiding and showing did not fetch
    // again.
    EXPECT_EQ(package->asked, 1);
    EXPECT_EQ(versionLine(), u"VEXO 1.2.3"_s);
}

TEST_F(AboutWidgetTest, AnAddressInTheVersionLineShowsAsALinkThatOpensNothing) {
    package->versionText = u"1.2.3 https://vexo.example/notes"_s;
    AboutWidget page;
    // A phone-sized width, so the long line must wrap and the link spans more than one place.
    page.resize(390, 700);
    page.show();
    QLabel* line = nullptr;
    // The label is looked up again on each poll and kept for use after the wait.
    ASSERT_TRUE(waitFor([&] {
        line = page.findChild<QLabel*>(u"versionLine"_s);
        return line && plainTextOf(line->text()) == u"VEXO 1.2.3 https://vexo.example/notes"_s;
    }));
    // The address becomes an anchor in the markup, so it is drawn as a link.
    EXPECT_TRUE(line->text().contains(u"href=\"https://vexo.example/notes\""_s))
        << line->text().toStdString();
    // Clicks every 4 pixels along the middle row of the label so every part of the link is hit at
    // least once; the fake launcher must record no URL.
    for (int x = 0; x < line->width(); x += 4) {
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    }
    EXPECT_TRUE(urls->opened.isEmpty());
}

TEST_F(AboutWidgetTest, LinksOpenAndBackClosesThePage) {
    Navigator navigator;
    // The home widget is what the navigator must show again once the page is closed.
    auto* home = new QWidget;
    navigator.setHome(home);
    bool closed = false;
    auto* page = new AboutWidget;
    // The callback sets the flag when the navigator closes the page.
    navigator.push(page, [&] { closed = true; });
    navigator.show();

    QLabel* help = page->findChild<QLabel*>(u"helpText"_s);
    // The signals are emitted directly so the check does not depend on where the links are drawn;
    // a bare mail address is opened as a mailto URL, a web address as it is.
    Q_EMIT help->linkActivated(u"support@vexo.example"_s);
    Q_EMIT help->linkActivated(u"https://vexo.example/download"_s);
    EXPECT_EQ(urls->opened, (QList<QUrl>{QUrl(u"mailto:support@vexo.example"_s),
                                         QUrl(u"https://vexo.example/download"_s)}));

    // The back button closes the page through the navigator, which runs the close callback and
    // shows home again.
    QTest::mouseClick(page->findChild<QToolButton*>(u"backButton"_s), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_EQ(navigator.top(), home);
}

}  // namespace
}  // namespace vexo::testing
