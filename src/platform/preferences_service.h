#pragma once

#include <QString>

#include <optional>

namespace vexo {

// The persistent key-value store for the user's settings.
class PreferencesService {
  public:
    virtual ~PreferencesService() = default;
    // The text stored under key, or nothing when the key holds no text.
    virtual std::optional<QString> getString(const QString& key) = 0;
    virtual bool setString(const QString& key, const QString& value) = 0;
};

}  // namespace vexo
