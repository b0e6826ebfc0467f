#include "app/json_text.h"

namespace vexo {

QByteArray toJsonText(const Json& value) {
    // Text fields come from QString, so they are valid UTF-8; replacing is a safety net only.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// Every object on the wire is flat. A deeper value is refused before it is built: the parser
// keeps its own stack, but a tree copies itself recursively when the object holding it grows,
// so a frame of a few hundred thousand brackets would otherwise overflow the stack.
constexpr int kMaxDepth = 64;

}  // namespace

std::optional<Json> parseJsonObject(const QString& text, QString& error) {
    const QByteArray utf8 = text.toUtf8();
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep](int depth, Json::parse_event_t event,
                                                          Json&) {
        if (depth >= kMaxDepth && (event == Json::parse_event_t::object_start ||
                                   event == Json::parse_event_t::array_start)) {
            tooDeep = true;
            return false;  // neither this value nor anything inside it is kept
        }
        return true;
    };
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), limitDepth, false);
    if (tooDeep) {
        error = QStringLiteral("JSON nested too deeply");
        return std::nullopt;
    }
    if (value.is_discarded()) {
        error = QStringLiteral("not JSON text");
        return std::nullopt;
    }
    if (!value.is_object()) {
        error = QStringLiteral("JSON value is not an object");
        return std::nullopt;
    }
    return value;
}

std::optional<QString> stringField(const Json& object, std::string_view key, QString& error) {
    const auto it = object.find(key);
    if (it == object.end()) {
        error = QStringLiteral("missing \"%1\"").arg(QString::fromUtf8(key.data(), key.size()));
        return std::nullopt;
    }
    if (!it->is_string()) {
        error = QStringLiteral("\"%1\" is not text").arg(QString::fromUtf8(key.data(), key.size()));
        return std::nullopt;
    }
    return QString::fromStdString(it->get_ref<const std::string&>());
}

}  // namespace vexo
