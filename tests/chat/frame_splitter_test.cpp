/*
 * Tests FrameSplitter, which cuts top-level JSON objects out of a byte stream arriving in
 * arbitrary reads. Each feed returns the pieces completed so far: whole frames with their bytes,
 * runs of stray bytes reported only by size, and objects dropped for passing the byte limit. The
 * splitter carries string, escape and depth state across feeds, so a cut anywhere must yield the
 * same frames, and the tail of a dropped object must be consumed without being taken for new
 * frames.
 */
#include "chat/frame_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

using Kind = SplitPiece::Kind;

// A piece written compactly: frames by their bytes, skipped and dropped runs by their size.
struct Expected {
    Kind kind;
    std::string bytes;
    // Left at zero for frames; expectPieces compares it with the piece's own size, so a real frame
    // piece must report zero as well.
    qsizetype size = 0;
};

Expected frame(std::string bytes) {
    return {Kind::frame, std::move(bytes), 0};
}
Expected skipped(qsizetype size) {
    return {Kind::skipped, {}, size};
}
Expected oversize(qsizetype size) {
    return {Kind::oversize, {}, size};
}

// Feeds the strings in turn to one splitter and concatenates the returned pieces, so a frame begun
// in one feed and finished in a later one appears once, in stream order.
std::vector<SplitPiece> feedAll(FrameSplitter& splitter, const std::vector<std::string>& feeds) {
    std::vector<SplitPiece> out;
    for (const std::string& feed : feeds) {
        for (SplitPiece& piece : splitter.feed(QByteArrayView(feed.data(), feed.size()))) {
            out.push_back(std::move(piece));
        }
    }
    return out;
}

// The count is checked first so the loop never indexes past either vector; skipped and dropped
// pieces must carry no bytes, since the expected bytes for them are empty.
void expectPieces(const std::vector<SplitPiece>& actual, const std::vector<Expected>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].bytes.toStdString(), expected[i].bytes);
        EXPECT_EQ(actual[i].size, expected[i].size);
    }
}

struct StreamCase {
    std::string name;
    std::vector<std::string> feeds;
    std::vector<Expected> expected;
};

TEST(FrameSplitter, CutsObjectsOutOfTheStream) {
    const std::string hi = R"({"content":"Hi","name":"","type":"1"})";
    const std::string file = R"({"content":"a b.pdf","type":"2"})";
    // Skipped sizes count only non-blank bytes: GET /\n is six bytes yet expected as 4, the blank
    // and line break left out, while all six bytes of }[1,2] count.
    const std::vector<StreamCase> cases = {
        {"one frame per write", {hi, file}, {frame(hi), frame(file)}},
        {"two frames in one read", {hi + file}, {frame(hi), frame(file)}},
        {"one frame over two reads", {hi.substr(0, 10), hi.substr(10)}, {frame(hi)}},
        {"whitespace between frames is not reported",
         {hi + "\r\n " + file + "\n"},
         {frame(hi), frame(file)}},
        {"bytes before a brace are skipped", {"GET /\n" + hi}, {skipped(4), frame(hi)}},
        {"stray closing brace and array", {"}[1,2]" + hi}, {skipped(6), frame(hi)}},
        {"braces inside strings",
         {R"({"content":"}{{","type":"1"})"},
         {frame(R"({"content":"}{{","type":"1"})")}},
        {"escaped quote does not end the string",
         {R"({"content":"a\"}","type":"1"})"},
         {frame(R"({"content":"a\"}","type":"1"})")}},
        {"escaped backslash before the closing quote",
         {R"({"a":"\\"}{"b":"\\\""})"},
         {frame(R"({"a":"\\"})"), frame(R"({"b":"\\\""})")}},
        {"escape split across reads", {R"({"a":"\)", R"("}"})"}, {frame(R"({"a":"\"}"})")}},
        {"nested objects stay in their frame",
         {R"({"a":{"b":{}},"c":1}{})"},
         {frame(R"({"a":{"b":{}},"c":1})"), frame("{}")}},
        {"unfinished object is held back", {hi.substr(0, 20)}, {}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSplitter splitter;
        expectPieces(feedAll(splitter, c.feeds), c.expected);
    }
}

// Splits the stream into two feeds at every position from 0 to its full length, so cuts land
// inside every multi-byte character, escape and quoted brace, and then feeds it one byte at a
// time; each run must give exactly the three frames and end outside any frame.
TEST(FrameSplitter, AnyCutOfTheStreamGivesTheSameFrames) {
    // Multi-byte characters, escapes and braces in strings, so some cuts land inside each.
    const std::vector<std::string> frames = {
        "{\"content\":\"\xE4\xBD\xA0\xE5\xA5\xBD \\\"}{\\\\\",\"name\":\"\",\"type\":\"1\"}",
        R"({"content":"x","type":"2"})",
        "{\"content\":\"\xF0\x9F\x98\x80\",\"name\":\"\",\"type\":\"1\"}",
    };
    std::string stream;
    std::vector<Expected> expected;
    for (const std::string& f : frames) {
        stream += f;
        expected.push_back(frame(f));
    }
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        FrameSplitter splitter;
        expectPieces(feedAll(splitter, {stream.substr(0, cut), stream.substr(cut)}), expected);
        EXPECT_FALSE(splitter.insideFrame());
    }
    FrameSplitter byteByByte;
    std::vector<std::string> bytes;
    for (char c : stream) {
        bytes.emplace_back(1, c);
    }
    expectPieces(feedAll(byteByByte, bytes), expected);
}

TEST(FrameSplitter, ObjectOverTheLimitIsDroppedAndTheStreamRecovers) {
    constexpr qsizetype kLimit = 16;
    const std::string exact = R"({"a":"123456789"})";                // 17 bytes
    // Drops the byte at index 9, the digit 4, so fits is one byte shorter than exact and sits
    // exactly at the limit.
    const std::string fits = exact.substr(0, 9) + exact.substr(10);  // 16 bytes
    ASSERT_EQ(fits.size(), static_cast<size_t>(kLimit));
    // A dropped object is reported as one oversize piece sized at the limit, 16 here; with exact,
    // the first 16 bytes go and its closing brace, the 17th byte, is left over as one skipped byte
    // before the next frame.
    const std::vector<StreamCase> cases = {
        {"exactly the limit", {fits}, {frame(fits)}},
        // The rest of the dropped object holds no brace, so it is skipped as stray bytes.
        {"one byte over", {exact + "{}"}, {oversize(kLimit), skipped(1), frame("{}")}},
        {"over the limit across reads",
         {exact.substr(0, 10), exact.substr(10), "{}"},
         {oversize(kLimit), skipped(1), frame("{}")}},
        // A long text is cut inside its string: braces and quotes later in that text belong to
        // the dropped frame, and the frame after it comes through whole.
        {"braces and an escaped quote after the cut",
         {R"({"a":"1234567890{\"}{x"})", R"({"b":"c"})"},
         {oversize(kLimit), frame(R"({"b":"c"})")}},
        {"cut inside a nested object",
         {R"({"o":{"a":"1234567890"}}{})"},
         {oversize(kLimit), frame("{}")}},
        {"cut inside a string that is followed by non-JSON",
         {R"({"a":"1234567890"x}{})"},
         {oversize(kLimit), skipped(2), frame("{}")}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSplitter splitter(kLimit);
        expectPieces(feedAll(splitter, c.feeds), c.expected);
    }
}

// Twelve opening bytes plus three chunks of 333 make 1011, past the limit of 1000, so the drop
// happens during the third feed; the other 97 chunks belong to the same object and must add no
// second oversize piece and no frame, while the held bytes never exceed the limit.
TEST(FrameSplitter, EndlessObjectNeverHoldsMoreThanTheLimit) {
    constexpr qsizetype kLimit = 1000;
    FrameSplitter splitter(kLimit);
    qsizetype dropped = 0;
    const std::string open = "{\"content\":\"";
    splitter.feed(QByteArrayView(open.data(), open.size()));
    const QByteArray chunk(333, 'x');
    for (int i = 0; i < 100; ++i) {
        for (const SplitPiece& piece : splitter.feed(chunk)) {
            EXPECT_NE(piece.kind, Kind::frame);
            dropped += piece.kind == Kind::oversize ? 1 : 0;
        }
        EXPECT_LE(splitter.pendingBytes(), kLimit);
    }
    EXPECT_EQ(dropped, 1);
    // Braces inside the endless string are text; once it and its object end, the next one counts.
    expectPieces(splitter.feed("{}\"}{}"), {frame("{}")});
}

}  // namespace
}  // namespace vexo
