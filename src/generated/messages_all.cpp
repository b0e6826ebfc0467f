#include "generated/messages_all.h"

#include "generated/messages_en.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <mutex>

namespace vexo {

namespace {

// Locales that have a table, each with its loader. A further language is one more entry here
// and one more messages_<locale> file; English is compiled in, so its loading is immediate.
using TableLoader = const MessageTable& (*)();
const QHash<QString, TableLoader>& availableTables() {
    static const QHash<QString, TableLoader> tables{{QStringLiteral("en"), &englishMessages}};
    return tables;
}

struct CodeReplacement {
    QStringView withdrawn;
    QStringView current;
};

// Codes that ISO withdrew but that older systems and stored settings still report.
constexpr std::array languageReplacements{
    CodeReplacement{u"in", u"id"}, CodeReplacement{u"iw", u"he"}, CodeReplacement{u"ji", u"yi"},
    CodeReplacement{u"jw", u"jv"}, CodeReplacement{u"mo", u"ro"},
};
constexpr std::array countryReplacements{
    CodeReplacement{u"BU", u"MM"}, CodeReplacement{u"DD", u"DE"}, CodeReplacement{u"FX", u"FR"},
    CodeReplacement{u"TP", u"TL"}, CodeReplacement{u"YD", u"YE"}, CodeReplacement{u"ZR", u"CD"},
};

template <std::size_t N>
QString replaced(const QString& code, const std::array<CodeReplacement, N>& replacements) {
    for (const CodeReplacement& r : replacements) {
        if (code == r.withdrawn) {
            return r.current.toString();
        }
    }
    return code;
}

bool allLetters(QStringView part) {
    for (const QChar c : part) {
        if (!c.isLetter()) {
            return false;
        }
    }
    return !part.isEmpty();
}

bool allDigits(QStringView part) {
    for (const QChar c : part) {
        if (!c.isDigit()) {
            return false;
        }
    }
    return !part.isEmpty();
}

// A table is looked for under the name as given, then its canonical form, then its language
// alone, so "en_US" and "EN-us" both reach the English table.
QStringList candidateNames(const QString& localeName) {
    const QString canonical = canonicalLocaleName(localeName);
    const QString language = canonical.section(QLatin1Char('_'), 0, 0);
    QStringList names{localeName};
    for (const QString& name : {canonical, language}) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

// Tables registered by initializeMessages and the default locale. The interface and a phone's
// background service run on different threads, so both are guarded.
std::mutex stateMutex;
QHash<QString, const MessageTable*> registeredTables;
QString defaultLocale;

}  // namespace

QString canonicalLanguageCode(QStringView code) {
    return replaced(code.toString().toLower(), languageReplacements);
}

QString canonicalCountryCode(QStringView code) {
    return replaced(code.toString().toUpper(), countryReplacements);
}

QString canonicalLocaleName(QStringView name) {
    QString text = name.trimmed().toString();
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QStringList canonical;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (i == 0) {
            canonical.append(canonicalLanguageCode(part));
        } else if (i == 1 && part.size() == 4 && allLetters(part)) {
            canonical.append(part.left(1).toUpper() + part.mid(1).toLower());  // script
        } else if ((part.size() == 2 && allLetters(part)) ||
                   (part.size() == 3 && allDigits(part))) {
            canonical.append(canonicalCountryCode(part));
        } else {
            canonical.append(part);  // variants are kept as written
        }
    }
    return canonical.join(QLatin1Char('_'));
}

bool initializeMessages(const QString& localeName) {
    const QHash<QString, TableLoader>& tables = availableTables();
    for (const QString& name : candidateNames(localeName)) {
        const auto found = tables.constFind(name);
        if (found == tables.constEnd()) {
            continue;
        }
        const MessageTable& table = (*found.value())();
        const std::lock_guard lock(stateMutex);
        registeredTables.insert(name, &table);
        return true;
    }
    return false;
}

std::optional<QString> lookupMessage(const QString& key, const QString& localeName) {
    const QStringList names = candidateNames(localeName);
    const std::lock_guard lock(stateMutex);
    for (const QString& name : names) {
        const MessageTable* table = registeredTables.value(name);
        if (table == nullptr) {
            continue;
        }
        const auto text = table->messages.constFind(key);
        if (text == table->messages.constEnd()) {
            return std::nullopt;
        }
        return text.value();
    }
    return std::nullopt;
}

QString defaultLocaleName() {
    const std::lock_guard lock(stateMutex);
    return defaultLocale;
}

void setDefaultLocaleName(const QString& name) {
    const std::lock_guard lock(stateMutex);
    defaultLocale = name;
}

}  // namespace vexo
