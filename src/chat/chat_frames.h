#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vexo {

// Frame types as they travel: text and file offers are JSON strings, the reply is the number 0.
inline constexpr char kTextFrameType[] = "1";
inline constexpr char kFileOfferFrameType[] = "2";

// The frames a client writes, byte for byte: compact JSON, keys in wire order, raw UTF-8.
QByteArray encodeTextFrame(const QString& content);
QByteArray encodeFileOfferFrame(const QString& fileName);

// {"type":0,"content":"OK"}: the answer to every frame the server's owner accepted.
QByteArray encodeReplyFrame();

// The last component of a path ("/home/u/a b.pdf" gives "a b.pdf"); trailing slashes ignored.
QString lastPathComponent(const QString& path);

// Strict UTF-8: malformed, overlong, surrogate or truncated sequences give nothing.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// What a receiver reads from a frame; every other key is ignored.
struct ChatFrame {
    QString type;
    QString content;
};

// Reads a frame that arrived as text. Not one JSON object, or "type"/"content" missing or not a
// string: returns nothing and says why in error.
std::optional<ChatFrame> parseChatFrame(const QString& text, QString& error);

}  // namespace vexo
