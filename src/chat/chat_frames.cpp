/*
 * Builds and reads chat frames as JSON text. The encoders fill an ordered Json object, so keys
 * serialise in insertion order, and toJsonText writes it compactly. The parser goes through
 * parseJsonObject and then stringField for "type" and "content", and it ignores any other key. Two
 * helpers cut a path down to its last component and decode UTF-8 strictly.
 */
#include "chat/chat_frames.h"

#include "app/json_text.h"

#include <QStringDecoder>

namespace vexo {

QByteArray encodeTextFrame(const QString& content) {
    Json frame;
    frame["content"] = toStd(content);
    // Only the text frame carries an empty "name"; the file offer has no such key.
    frame["name"] = "";
    frame["type"] = kTextFrameType;
    return toJsonText(frame);
}

QByteArray encodeFileOfferFrame(const QString& fileName) {
    Json frame;
    frame["content"] = toStd(fileName);
    frame["type"] = kFileOfferFrameType;
    return toJsonText(frame);
}

QByteArray encodeReplyFrame() {
    Json reply;
    // Here "type" is the number 0, while the other frames carry string types.
    reply["type"] = 0;
    reply["content"] = "OK";
    return toJsonText(reply);
}

QString lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    // The end > 1 test keeps a lone "/". For example, "a/b//" trims to "a/b" and gives "b", "/"
    // gives an empty string, and "name", with no slash, is returned whole because lastIndexOf
    // gives -1.
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    const QStringView trimmed = QStringView(path).left(end);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    // Stateless: a sequence cut at the end counts as an error instead of waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<ChatFrame> parseChatFrame(const QString& text, QString& error) {
    const std::optional<Json> object = parseJsonObject(text, error);
    if (!object) {
        return std::nullopt;
    }
    // "type" is read first, so when both fields are missing the error names "type".
    std::optional<QString> type = stringField(*object, "type", error);
    if (!type) {
        return std::nullopt;
    }
    std::optional<QString> content = stringField(*object, "content", error);
    if (!content) {
        return std::nullopt;
    }
    return ChatFrame{std::move(*type), std::move(*content)};
}

}  // namespace vexo
