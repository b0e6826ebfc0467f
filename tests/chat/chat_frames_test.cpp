/*
 * Pins the chat wire format byte for byte: the text, file-offer and reply encoders, the path
 * trimming used for offers, strict UTF-8 decoding, and the rules parseChatFrame applies when it
 * accepts or refuses a frame. The encode and parse halves meet in the round-trip test, which
 * parses each encoded text frame back to its content, so a change to either side's escaping shows
 * up there as well as in the exact-byte cases.
 */
#include "chat/chat_frames.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

// Builds the array from a C string up to its first zero byte, so the literals below can carry any
// other byte, including ones that are not valid UTF-8.
QByteArray bytes(const char* text) {
    return QByteArray(text);
}

struct EncodingCase {
    std::string name;
    QByteArray frame;
    QByteArray expected;
};

TEST(ChatFrames, EncodeByteForByte) {
    const std::vector<EncodingCase> cases = {
        {"text Hi", encodeTextFrame(QStringLiteral("Hi")),
         bytes(R"({"content":"Hi","name":"","type":"1"})")},
        {"file offer keeps only the base name",
         encodeFileOfferFrame(lastPathComponent(QStringLiteral("/home/u/a b.pdf"))),
         bytes(R"({"content":"a b.pdf","type":"2"})")},
        {"reply", encodeReplyFrame(), bytes(R"({"type":0,"content":"OK"})")},
        {"blanks only, unchanged", encodeTextFrame(QStringLiteral("   ")),
         bytes(R"({"content":"   ","name":"","type":"1"})")},
        {"line break and other short escapes", encodeTextFrame(QStringLiteral("a\nb\rc\td\be\ff")),
         bytes(R"({"content":"a\nb\rc\td\be\ff","name":"","type":"1"})")},
        {"quote, backslash; slash left alone", encodeTextFrame(QStringLiteral("say \"x\\y/z\"")),
         bytes(R"({"content":"say \"x\\y/z\"","name":"","type":"1"})")},
        {"other control characters as \\u00XX", encodeTextFrame(QString(QChar(0x01)) + QChar(0x1F)),
         bytes(R"({"content":"\u0001\u001f","name":"","type":"1"})")},
        {"non-Latin text as raw UTF-8", encodeTextFrame(QStringLiteral("Привет 你好 😀")),
         bytes("{\"content\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
               "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80\",\"name\":\"\",\"type\":\"1\"}")},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame.toStdString(), c.expected.toStdString());
    }
    // Lengths counted from the expected bytes above: the frame for Hi is 37 bytes, the file offer
    // 32 and the reply 25, its type being the bare number 0 rather than a quoted string.
    EXPECT_EQ(encodeTextFrame(QStringLiteral("Hi")).size(), 37);
    EXPECT_EQ(encodeFileOfferFrame(QStringLiteral("a b.pdf")).size(), 32);
    EXPECT_EQ(encodeReplyFrame().size(), 25);
}

// A trailing slash is ignored, so /a/b/ gives b, while a bare slash or an empty path gives an
// empty string.
TEST(ChatFrames, LastPathComponent) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/a/b/c.txt"), QStringLiteral("c.txt")},
        {QStringLiteral("c.txt"), QStringLiteral("c.txt")},
        {QStringLiteral("/a/b/"), QStringLiteral("b")},
        {QStringLiteral("/"), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(lastPathComponent(path), expected) << path.toStdString();
    }
}

// Each bad sequence must produce no value at all, not a string with replacement characters in it.
TEST(ChatFrames, DecodeUtf8IsStrict) {
    EXPECT_EQ(decodeUtf8("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"), QStringLiteral("grüß €"));
    const std::vector<std::pair<std::string, QByteArray>> bad = {
        {"0xFF", bytes("\xFF")},
        {"overlong slash", bytes("\xC0\xAF")},
        {"surrogate half", bytes("\xED\xA0\x80")},
        {"cut at the end", bytes("ok \xE2\x82")},
        {"beyond U+10FFFF", bytes("\xF4\x90\x80\x80")},
    };
    for (const auto& [name, input] : bad) {
        EXPECT_FALSE(decodeUtf8(input).has_value()) << name;
    }
}

TEST(ChatFrames, ParseTakesTypeAndContentAsText) {
    QString error;
    const auto text =
        parseChatFrame(QStringLiteral(R"({"content":"hi","name":"x","type":"1"})"), error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(text->type, QStringLiteral("1"));
    EXPECT_EQ(text->content, QStringLiteral("hi"));

    // Codes are not checked here: an unknown string is carried through unchanged.
    const auto other = parseChatFrame(QStringLiteral(R"({"type":"7","content":""})"), error);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->type, QStringLiteral("7"));

    // Every refused input must also leave a non-empty reason in the error string: type and content
    // must both be JSON strings, a missing or null content is refused, and the text must be
    // exactly one complete object with no raw line break inside a string.
    const std::vector<std::pair<std::string, QString>> dropped = {
        {"type is the number 1", QStringLiteral(R"({"content":"hi","name":"","type":1})")},
        {"content missing", QStringLiteral(R"({"type":"1"})")},
        {"content is null", QStringLiteral(R"({"content":null,"type":"1"})")},
        {"array, not an object", QStringLiteral(R"([{"content":"hi","type":"1"}])")},
        {"unfinished", QStringLiteral(R"({"content":"hi","type":"1")")},
        {"two objects", QStringLiteral(R"({"content":"a","type":"1"}{"content":"b","type":"1"})")},
        {"raw line break inside a string", QStringLiteral("{\"content\":\"a\nb\",\"type\":\"1\"}")},
    };
    for (const auto& [name, input] : dropped) {
        QString why;
        EXPECT_FALSE(parseChatFrame(input, why).has_value()) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}

// Each text goes through encodeTextFrame, QString::fromUtf8 and parseChatFrame and must come back
// unchanged, including a lone blank, a bell character, JSON-looking punctuation and characters
// outside the Basic Multilingual Plane.
TEST(ChatFrames, TextSurvivesTheRoundTrip) {
    const QStringList texts = {QStringLiteral(" "), QStringLiteral("line one\nline two"),
                               QStringLiteral("{\"type\":\"2\"} \\ }{"),
                               QStringLiteral("Ελληνικά · 日本語 · 🙂"),
                               QString(QChar(0x07)) + QStringLiteral("bell")};
    for (const QString& text : texts) {
        QString error;
        const auto frame = parseChatFrame(QString::fromUtf8(encodeTextFrame(text)), error);
        ASSERT_TRUE(frame.has_value()) << error.toStdString();
        EXPECT_EQ(frame->content, text);
        EXPECT_EQ(frame->type, QStringLiteral("1"));
    }
}

}  // namespace
}  // namespace vexo
