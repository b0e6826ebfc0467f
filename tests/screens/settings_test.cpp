/*
 * Tests the settings page reached from the device list's gear button inside a Navigator. The name
 * typed into its field is saved under devicename in the fake preferences only on Return, is shown
 * again on reopening, and is cut off at 24 user-visible characters. Each page is opened with
 * openFromGear, which expects the gear to push it onto the navigator, and closed with leave, which
 * presses the title bar's back button and expects the stack back at depth 0. Stored values are
 * read straight from the fixture's in-memory preferences.
 */
#include "app/navigator.h"
#include "screens/device_widget.h"
#include "screens/settings_widget.h"
#include "screens/title_bar.h"
#include "screens_fixture.h"

#include <QLineEdit>
#include <QToolButton>

namespace vexo::testing {
namespace {

// The home page with the device list, from whose gear button the settings page is opened.
class SettingsTest : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        navigator_ = std::make_unique<Navigator>();
        // A DeviceWidget with empty callbacks as the home page. Only its gear button is used here.
        navigator_->setHome(new DeviceWidget({}, {}));
        navigator_->resize(759, 600);
        navigator_->show();
    }
    void TearDown() override {
        navigator_.reset();
        ScreensTest::TearDown();
    }

    // Returns null, with a failure recorded, when the gear or the pushed page is missing. Callers
    // therefore ASSERT on the result.
    SettingsWidget* openFromGear() {
        auto* gear = navigator_->widget(0)->findChild<QToolButton*>(u"settingsButton"_s);
        EXPECT_NE(gear, nullptr);
        if (!gear) {
            return nullptr;
        }
        // Delivers the layout events so the gear has its geometry before it is clicked.
        QCoreApplication::sendPostedEvents();
        QTest::mouseClick(gear, Qt::LeftButton);
        auto* page = qobject_cast<SettingsWidget*>(navigator_->top());
        EXPECT_NE(page, nullptr) << "the gear pushes the settings page";
        return page;
    }
    void leave(SettingsWidget* page) {
        auto* back = page->findChild<TitleBar*>()->backButton();
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(navigator_->depth(), 0) << "the back button closes the page";
    }
    // Empty when nothing has been stored under devicename.
    std::optional<QString> stored() const { return prefs_->getString(u"devicename"_s); }

    std::unique_ptr<Navigator> navigator_;
};

TEST_F(SettingsTest, SubmittedNameIsStoredAndShownOnReopeningLeavingUnsubmittedKeepsIt) {
    SettingsWidget* page = openFromGear();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(console_.has(u"settings build"_s));
    EXPECT_EQ(page->findChild<TitleBar*>()->title(), u"Settings");
    EXPECT_EQ(page->nameEdit()->text(), u"") << "nothing stored yet: the field starts empty";

    // typeText sends one key per grapheme, as a keyboard would.
    typeText(page->nameEdit(), u"Office Mac"_s);
    QTest::keyClick(page->nameEdit(), Qt::Key_Return);
    EXPECT_EQ(stored(), u"Office Mac"_s);
    EXPECT_EQ(navigator_->top(), page) << "the page stays open after submitting";
    leave(page);

    page = openFromGear();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->nameEdit()->text(), u"Office Mac");
    // Appends " 2" without pressing Return, then leaves the page. The stored name must stay as it
    // was.
    typeText(page->nameEdit(), u" 2"_s);
    leave(page);
    EXPECT_EQ(stored(), u"Office Mac"_s);

    page = openFromGear();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->nameEdit()->text(), u"Office Mac");
}

TEST_F(SettingsTest, NameIsStoredExactlyAsTyped) {
    // Covers the empty name, leading and trailing spaces, non-ASCII letters, emoji, and a name
    // exactly at the limit.
    const QString names[] = {
        u""_s,
        u"  spaced out  "_s,
        u"Büro Ünal – 東京"_s,
        u"🙂 party 🎉"_s,
        u"abcdefghijklmnopqrstuvwx"_s,  // the full 24
    };
    // A stored value is in place first, so the empty name must overwrite it rather than leave it.
    prefs_->values.insert(u"devicename"_s, u"old name"_s);
    for (const QString& name : names) {
        SettingsWidget* page = openFromGear();
        ASSERT_NE(page, nullptr);
        QLineEdit* edit = page->nameEdit();
        // Select-all followed by Backspace empties the field before the new name is typed.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(stored(), name) << name.toStdString();
        leave(page);
    }
}

TEST_F(SettingsTest, TheTwentyFifthCharacterIsRefused) {
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {u"abcdefghijklmnopqrstuvwxyz"_s, u"abcdefghijklmnopqrstuvwx"_s},
        {QString(25, u'é'), QString(24, u'é')},
        // Two UTF-16 units each: a limit counted in units would stop at twelve.
        {QString(u"😀"_s).repeated(25), QString(u"😀"_s).repeated(24)},
    };
    for (const auto& c : cases) {
        // Cleared so that each case opens on an empty field.
        prefs_->values.clear();
        SettingsWidget* page = openFromGear();
        ASSERT_NE(page, nullptr);
        typeText(page->nameEdit(), c.typed);
        // The field itself refuses the 25th character, so what stays in it already equals what
        // gets stored.
        EXPECT_EQ(page->nameEdit()->text(), c.kept) << c.typed.toStdString();
        QTest::keyClick(page->nameEdit(), Qt::Key_Return);
        EXPECT_EQ(stored(), c.kept);
        leave(page);
    }
}

}  // namespace
}  // namespace vexo::testing
