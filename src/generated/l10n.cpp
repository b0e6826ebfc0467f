/*
 * Turns message keys into display text for the chosen locale. installLocalization picks the system
 * locale when its language is supported, otherwise the first supported one, and load installs that
 * locale's table as the default. Each S accessor then looks up one fixed key, first in the default
 * locale and then in the English table. S::maybeOf gives an accessor only after a load has run.
 */
#include "generated/l10n.h"

#include "generated/messages_all.h"
#include "generated/messages_en.h"

#include <atomic>

namespace vexo {

namespace {

// Set by load and never cleared here, so maybeOf returns nothing only before the first load.
std::atomic<bool> accessorLoaded{false};

// The default locale's message wins; a key missing there is taken from the English table instead.
QString text(const QString& key) {
    if (std::optional<QString> found = lookupMessage(key, defaultLocaleName())) {
        return *std::move(found);
    }
    return englishMessages().messages.value(key);
}

}  // namespace

LocaleTag::LocaleTag(const QString& languageCode, const QString& countryCode)
    : languageCode_(canonicalLanguageCode(languageCode)),
      countryCode_(canonicalCountryCode(countryCode)) {}

LocaleTag LocaleTag::fromQLocale(const QLocale& locale) {
    return LocaleTag(QLocale::languageToCode(locale.language()),
                     QLocale::territoryToCode(locale.territory()));
}

QString LocaleTag::name() const {
    if (countryCode_.isEmpty()) {
        return languageCode_;
    }
    return languageCode_ + QLatin1Char('_') + countryCode_;
}

S S::of() {
    return S();
}

// Unlike of, this lets a caller tell whether any locale has been loaded yet.
std::optional<S> S::maybeOf() {
    if (!accessorLoaded.load()) {
        return std::nullopt;
    }
    return S();
}

QString S::appName() const {
    return text(QStringLiteral("appName"));
}
QString S::settings() const {
    return text(QStringLiteral("settings"));
}
QString S::about() const {
    return text(QStringLiteral("about"));
}
QString S::share() const {
    return text(QStringLiteral("share"));
}
QString S::facebook() const {
    return text(QStringLiteral("facebook"));
}
QString S::rate() const {
    return text(QStringLiteral("rate"));
}
QString S::sharereason() const {
    return text(QStringLiteral("sharereason"));
}

QList<LocaleTag> AppLocalizationDelegate::supportedLocales() {
    return {LocaleTag(QStringLiteral("en"))};
}

// Only language codes are compared, so a system tag such as en with any country still counts as
// supported.
bool AppLocalizationDelegate::isSupported(const LocaleTag& locale) const {
    for (const LocaleTag& supported : supportedLocales()) {
        if (supported.languageCode() == locale.languageCode()) {
            return true;
        }
    }
    return false;
}

bool AppLocalizationDelegate::isSupported(const QLocale& locale) const {
    return isSupported(LocaleTag::fromQLocale(locale));
}

S AppLocalizationDelegate::load(const LocaleTag& locale) const {
    const QString name = canonicalLocaleName(locale.name());
    // A locale without a table still becomes the default: its lookups fall back to English.
    initializeMessages(name);
    setDefaultLocaleName(name);
    // Set last, so maybeOf hands out an accessor only once the default locale name is in place.
    accessorLoaded.store(true);
    return S();
}

bool AppLocalizationDelegate::shouldReload(const AppLocalizationDelegate& /*old*/) const {
    return false;
}

S installLocalization(const QLocale& system) {
    const AppLocalizationDelegate delegate;
    const LocaleTag systemTag = LocaleTag::fromQLocale(system);
    // Falls back to the first supported tag, en, when the system language has no entry.
    const LocaleTag chosen = delegate.isSupported(systemTag)
                                 ? systemTag
                                 : AppLocalizationDelegate::supportedLocales().constFirst();
    return delegate.load(chosen);
}

}  // namespace vexo
