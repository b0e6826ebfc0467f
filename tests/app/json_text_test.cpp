#include "app/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

QString repeated(const char* text, int times) {
    return QString::fromLatin1(text).repeated(times);
}

// Every JSON text from the network goes through parseJsonObject: chat frames (up to a mebibyte
// each) and discovery datagrams (up to 64 KiB). Either holds enough brackets to overflow the
// stack if the tree behind them were built and then copied, which one frame or one multicast
// datagram could do to every receiver.
TEST(JsonText, RefusesDeepNestingInsteadOfBuildingIt) {
    constexpr int kFrameDeep = 200'000;
    constexpr int kDatagramDeep = 32'000;
    const struct {
        const char* name;
        QString text;
    } refused[] = {
        {"arrays before the keys", QStringLiteral("{\"a\":") + repeated("[", kFrameDeep) +
                                       repeated("]", kFrameDeep) +
                                       QStringLiteral(",\"type\":\"1\",\"content\":\"x\"}")},
        {"objects before the keys", QStringLiteral("{\"a\":") + repeated("{\"b\":", kFrameDeep) +
                                        QStringLiteral("1") + repeated("}", kFrameDeep) +
                                        QStringLiteral(",\"type\":\"1\",\"content\":\"x\"}")},
        {"arrays after the keys", QStringLiteral("{\"type\":\"1\",\"content\":\"x\",\"a\":") +
                                      repeated("[", kFrameDeep) + repeated("]", kFrameDeep) +
                                      QStringLiteral("}")},
        {"a datagram's worth", QStringLiteral("{\"a\":") + repeated("[", kDatagramDeep) +
                                   repeated("]", kDatagramDeep) +
                                   QStringLiteral(",\"type\":\"05\",\"deviceName\":\"x\"}")},
        {"left open", QStringLiteral("{\"a\":") + repeated("[", kFrameDeep)},
    };
    for (const auto& [name, text] : refused) {
        QString error;
        EXPECT_FALSE(parseJsonObject(text, error).has_value()) << name;
        EXPECT_EQ(error, QStringLiteral("JSON nested too deeply")) << name;
    }
}

TEST(JsonText, NestingWithinReasonIsRead) {
    const QString accepted[] = {
        QStringLiteral(R"({"a":[[{"b":[1,{}]}]],"type":"1"})"),
        // Brackets inside a string are text, however many.
        QStringLiteral("{\"content\":\"") + repeated("[{", 100'000) +
            QStringLiteral("\",\"type\":\"1\"}"),
    };
    for (const QString& text : accepted) {
        QString error;
        const auto object = parseJsonObject(text, error);
        ASSERT_TRUE(object.has_value()) << error.toStdString();
        EXPECT_EQ(stringField(*object, "type", error), QStringLiteral("1"));
    }
}

}  // namespace
}  // namespace vexo
