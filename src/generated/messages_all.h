#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vexo {

// A locale name in the one form the tables are keyed by: lower-case language, title-case script,
// upper-case country, joined by underscores ("EN-us" gives "en_US", "zh-hant-tw" gives
// "zh_Hant_TW"), with withdrawn language and country codes replaced by their successors
// ("iw" gives "he", "DD" gives "DE").
QString canonicalLocaleName(QStringView name);

// The current code for a language or country code, in the case the locale name uses.
QString canonicalLanguageCode(QStringView code);
QString canonicalCountryCode(QStringView code);

// Makes the texts for localeName available to lookups. The table is looked for under the name
// itself, then its canonical form, then its language alone; true when one was found and
// registered, false (and nothing registered) otherwise.
bool initializeMessages(const QString& localeName);

// The text of key in the table registered for localeName (same order of attempts as above), or
// nothing when no registered table holds it.
std::optional<QString> lookupMessage(const QString& key, const QString& localeName);

// The locale the interface's texts are looked up in, for the whole process ("" until one is
// loaded).
QString defaultLocaleName();
void setDefaultLocaleName(const QString& name);

}  // namespace vexo
