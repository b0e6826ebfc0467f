/*
 * Tests two things about locale names. canonicalLocaleName fixes their spelling and replaces
 * withdrawn codes. initializeMessages registers the only table, English, when a name reaches it
 * exactly, canonically or by its language. lookupMessage finds text only for a name that reached
 * the table and only for a known key.
 */
#include "generated/messages_all.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(CanonicalLocaleName, SpellingAndWithdrawnCodes) {
    // Hyphens become underscores, the language is lower-cased, the script title-cased and the
    // country upper-cased, and surrounding spaces are trimmed. For example, "IW-il" becomes
    // "he_IL", with both the code replaced and the casing fixed.
    const struct {
        const char* given;
        const char* canonical;
    } cases[] = {
        {"en", "en"},
        {"EN", "en"},
        {"en-us", "en_US"},
        {"en_US", "en_US"},
        {"EN_us", "en_US"},
        {" en-GB ", "en_GB"},
        {"zh-hant-tw", "zh_Hant_TW"},
        {"es-419", "es_419"},
        {"iw", "he"},
        {"IW-il", "he_IL"},
        {"in_ID", "id_ID"},
        {"ji", "yi"},
        {"jw", "jv"},
        {"mo-md", "ro_MD"},
        {"de_DD", "de_DE"},
        {"my_bu", "my_MM"},
        {"pt_TP", "pt_TL"},
        {"ar_YD", "ar_YE"},
        {"fr_ZR", "fr_CD"},
        {"fr_FX", "fr_FR"},
        // Only whole codes are replaced: "in" inside a longer language or as a country stays.
        {"inh", "inh"},
        {"en_IN", "en_IN"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The quoted input makes failures for the empty and the space-padded names readable.
        EXPECT_EQ(canonicalLocaleName(QString::fromUtf8(c.given)), QString::fromUtf8(c.canonical))
            << "given \"" << c.given << '"';
    }
}

// Only English has a table; every name that reaches it, exactly, canonically or by language,
// registers it, and nothing else registers anything.
TEST(InitializeMessages, FindsTheTableByNameCanonicalFormOrLanguage) {
    // "en_Latn_US" is found by its language. "es_EN" is not, because "EN" there is a country.
    // "eng" and "english" show that no prefix match happens.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"en", true},     {"en_US", true},  {"EN-gb", true}, {"en_Latn_US", true}, {"de", false},
        {"de_DE", false}, {"es_EN", false}, {"eng", false},  {"english", false},   {"", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(initializeMessages(name), c.found) << c.name;
        // This lookup uses the name of the case itself. "de" must have no text even though "en"
        // was registered earlier in the loop, so no lookup falls back to English.
        const std::optional<QString> appName = lookupMessage(QStringLiteral("appName"), name);
        if (c.found) {
            EXPECT_EQ(appName, QStringLiteral("VEXO")) << c.name;
        } else {
            EXPECT_FALSE(appName.has_value()) << c.name;
        }
    }
}

TEST(InitializeMessages, UnknownKeyHasNoText) {
    // This is an assert, so a missing English table cannot pass as an unknown key.
    ASSERT_TRUE(initializeMessages(QStringLiteral("en")));
    EXPECT_FALSE(lookupMessage(QStringLiteral("nosuchkey"), QStringLiteral("en")).has_value());
}

}  // namespace
}  // namespace vexo
