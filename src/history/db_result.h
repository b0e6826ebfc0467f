#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vexo {

// The outcome of one statement: a value, or the reason it failed.
template <typename T>
struct DbResult final {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }

    static DbResult success(T v) { return DbResult{std::optional<T>(std::move(v)), QString()}; }
    static DbResult failure(QString why) { return DbResult{std::nullopt, std::move(why)}; }
};

}  // namespace vexo
