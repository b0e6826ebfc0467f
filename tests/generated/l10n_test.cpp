/*
 * Tests the English texts of S and how the default locale gets chosen. installLocalization takes a
 * system locale, sets the default locale name, and returns the texts. AppLocalizationDelegate
 * decides which locale tags are supported and loads them. Each test installs or loads a locale
 * before it reads S::of() or S::maybeOf(), so every check sees the locale that was installed last.
 */
#include "generated/l10n.h"

#include "app/operator_settings.h"
#include "generated/messages_all.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(S, EnglishTextsAreExact) {
    // The expected share text is built from operator_settings::downloadPageAddress, so the test
    // follows that setting instead of a fixed address.
    const QString shareReason =
        QStringLiteral(
            "VEXO allows Mac, Windows, Linux, Android/iPhone communicated with each "
            "other, sending messages or files. To use this application please download "
            "it from: ") +
        QString::fromUtf8(operator_settings::downloadPageAddress) + QStringLiteral(".");
    const struct {
        const char* key;
        // This is a pointer to a const member of S. Through it, each case is called on both the
        // returned instance and S::of(), so one table covers both ways of reaching the texts.
        QString (S::*text)() const;
        QString expected;
    } cases[] = {
        {"appName", &S::appName, QStringLiteral("VEXO")},
        {"settings", &S::settings, QStringLiteral("Settings")},
        {"about", &S::about, QStringLiteral("About")},
        {"share", &S::share, QStringLiteral("Share App")},
        {"facebook", &S::facebook, QStringLiteral("Facebook")},
        {"rate", &S::rate, QStringLiteral("Rate App")},
        {"sharereason", &S::sharereason, shareReason},
    };
    const S s = installLocalization(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases) {
        EXPECT_EQ((s.*c.text)(), c.expected) << c.key;
        // This reads the same text again through S::of() after the install. It must match what the
        // returned instance gave.
        EXPECT_EQ((S::of().*c.text)(), c.expected) << c.key;
    }
}

// The interface runs in the system locale when it is English (any country), otherwise in plain
// English; either way the texts are the English ones.
TEST(InstallLocalization, ChoosesTheSystemLocaleOnlyWhenSupported) {
    const struct {
        QLocale system;
        const char* defaultLocale;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "en_US"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en_GB"},
        {QLocale(QLocale::German, QLocale::Germany), "en"},
        {QLocale(QLocale::Hebrew, QLocale::Israel), "en"},
        {QLocale::c(), "en"},
    };
    for (const auto& c : cases) {
        // Each case installs again, so defaultLocaleName reflects only this system locale. English
        // keeps its country (en_GB), while German, Hebrew and the C locale all give plain "en".
        installLocalization(c.system);
        EXPECT_EQ(defaultLocaleName(), QString::fromUtf8(c.defaultLocale))
            << qPrintable(c.system.name());
        // A value is expected after every install, including for unsupported system locales. Its
        // texts are the English ones.
        const std::optional<S> s = S::maybeOf();
        ASSERT_TRUE(s.has_value()) << qPrintable(c.system.name());
        EXPECT_EQ(s->appName(), QStringLiteral("VEXO")) << qPrintable(c.system.name());
        EXPECT_EQ(s->settings(), QStringLiteral("Settings")) << qPrintable(c.system.name());
    }
}

TEST(AppLocalizationDelegate, SupportsEnglishWithAnyCountry) {
    const AppLocalizationDelegate delegate;
    // Only the language matters, in either case: "EN"/"us" and even the country "ZZ" are
    // supported. "eng", "iw", and "es" with the country "EN" are not.
    const struct {
        const char* language;
        const char* country;
        bool supported;
    } cases[] = {
        {"en", "", true},    {"en", "US", true},  {"EN", "us", true},
        {"en", "ZZ", true},  {"de", "DE", false}, {"de", "", false},
        {"es", "EN", false}, {"eng", "", false},  {"iw", "IL", false},
    };
    for (const auto& c : cases) {
        const LocaleTag tag(QString::fromUtf8(c.language), QString::fromUtf8(c.country));
        EXPECT_EQ(delegate.isSupported(tag), c.supported) << c.language << '_' << c.country;
    }
    EXPECT_TRUE(delegate.isSupported(QLocale(QLocale::English, QLocale::Australia)));
    EXPECT_FALSE(delegate.isSupported(QLocale(QLocale::German, QLocale::Austria)));
    // Comparing against a fresh delegate must not ask for a reload.
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate()));
}

// Loading a locale without a table still makes it the default (with today's codes); the texts
// then come from the English fallback.
TEST(AppLocalizationDelegate, LoadOfALocaleWithoutTableFallsBackToEnglish) {
    const AppLocalizationDelegate delegate;
    // "DD" is a withdrawn country code. The default becomes the canonical "de_DE" even though
    // there is no German table, and the texts come from English.
    const S s = delegate.load(LocaleTag(QStringLiteral("de"), QStringLiteral("DD")));
    EXPECT_EQ(defaultLocaleName(), QStringLiteral("de_DE"));
    EXPECT_EQ(s.about(), QStringLiteral("About"));
    EXPECT_EQ(S::of().rate(), QStringLiteral("Rate App"));

    // Loading English again switches the default back, with the lower-case country upper-cased to
    // en_US.
    delegate.load(LocaleTag(QStringLiteral("en"), QStringLiteral("us")));
    EXPECT_EQ(defaultLocaleName(), QStringLiteral("en_US"));
    EXPECT_EQ(S::of().share(), QStringLiteral("Share App"));
}

}  // namespace
}  // namespace vexo
