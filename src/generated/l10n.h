#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace vexo {

// A locale as the interface knows it: a language and, optionally, a country. Codes are kept in
// their current, canonical spelling ("iw" is stored as "he", "dd" as "DE").
class LocaleTag final {
  public:
    explicit LocaleTag(const QString& languageCode, const QString& countryCode = {});
    static LocaleTag fromQLocale(const QLocale& locale);

    const QString& languageCode() const { return languageCode_; }
    const QString& countryCode() const { return countryCode_; }
    // "en" without a country, "en_US" with one.
    QString name() const;

    friend bool operator==(const LocaleTag&, const LocaleTag&) = default;

  private:
    QString languageCode_;
    QString countryCode_;
};

// The interface's texts. It holds nothing itself: every accessor reads the table of the current
// default locale and falls back to the English text, so a copy is as good as the original.
class S final {
  public:
    // The accessor loaded at start-up. Code that runs without the start-up having loaded one
    // (a screen built in isolation) still gets working texts: the English ones.
    static S of();
    // The loaded accessor, or nothing before a locale has been loaded.
    static std::optional<S> maybeOf();

    QString appName() const;
    QString settings() const;
    QString about() const;
    QString share() const;
    QString facebook() const;
    QString rate() const;
    QString sharereason() const;

  private:
    friend class AppLocalizationDelegate;
    S() = default;
};

// Loads the interface's texts for a locale.
class AppLocalizationDelegate final {
  public:
    // The locales the interface offers, the preferred one first.
    static QList<LocaleTag> supportedLocales();

    // Only the language counts: English with any country is supported, nothing else.
    bool isSupported(const LocaleTag& locale) const;
    bool isSupported(const QLocale& locale) const;

    // Registers the tables for the locale and makes it the process's default locale, whether a
    // table was found or not (lookups then fall back to English).
    S load(const LocaleTag& locale) const;

    // A loaded accessor never needs replacing: it reads the current table on every call.
    bool shouldReload(const AppLocalizationDelegate& old) const;
};

// Chooses the interface locale from the system's (the system locale when supported, else the
// first supported one) and loads it, so the screens find their texts from the first one built.
// Called once at start-up.
S installLocalization(const QLocale& system);

}  // namespace vexo
