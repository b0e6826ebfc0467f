#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vexo {

using Json = nlohmann::ordered_json;

// Compact JSON text, keys in insertion order, non-ASCII written as raw UTF-8.
QByteArray toJsonText(const Json& value);

// Parses text as one JSON object. On failure returns nothing and describes why in error; values
// nested far deeper than any object on the wire count as a failure.
std::optional<Json> parseJsonObject(const QString& text, QString& error);

// Reads key of object as text. Missing or not a string: returns nothing and sets error.
std::optional<QString> stringField(const Json& object, std::string_view key, QString& error);

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

}  // namespace vexo
