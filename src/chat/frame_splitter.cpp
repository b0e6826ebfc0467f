/*
 * Scans each chunk byte by byte and keeps the object's depth, string and escape state in members,
 * so an object can span any number of feeds. Between objects, stray non-whitespace bytes are
 * counted and reported as one skipped piece, either before the next object starts or at the end of
 * the chunk. Inside an object, bytes are copied only when the object completes or the chunk ends.
 * resetObject returns to the state between objects after a frame, a size drop or a stray byte.
 */
#include "chat/frame_splitter.h"

#include <string_view>

namespace vexo {
namespace {

bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that JSON allows outside strings: structure, numbers, true, false and null.
bool canStandOutsideStrings(char c) {
    // This holds the letters of true, false and null, plus e and E for exponents; it is consulted
    // only while an oversized object is being followed.
    static constexpr std::string_view allowed = "{}[],:\"0123456789+-.eEtrufalsn \t\n\r";
    return allowed.find(c) != std::string_view::npos;
}

}  // namespace

void FrameSplitter::resetObject() {
    partial_.clear();
    partialSize_ = 0;
    depth_ = 0;
    inString_ = false;
    escaped_ = false;
    discarding_ = false;
}

std::vector<SplitPiece> FrameSplitter::feed(QByteArrayView bytes) {
    std::vector<SplitPiece> pieces;
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype skipped = 0;
    qsizetype start = 0;  // where the current object begins within this feed

    // Flushing before each object starts keeps the pieces in stream order.
    const auto flushSkipped = [&] {
        if (skipped > 0) {
            pieces.push_back({SplitPiece::Kind::skipped, {}, skipped});
            skipped = 0;
        }
    };

    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (depth_ == 0) {
            if (c == '{') {
                flushSkipped();
                depth_ = 1;
                start = i;
                // partialSize_ counts the opening brace here, because the increment further down
                // applies only to the bytes after it.
                partialSize_ = 1;
            } else if (!isJsonWhitespace(c)) {
                ++skipped;
            }
            continue;
        }

        if (!discarding_) {
            ++partialSize_;
        }
        if (inString_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inString_ = false;
            }
        } else if (discarding_ && !canStandOutsideStrings(c)) {
            resetObject();  // not an object after all; this byte is stray
            ++skipped;
            continue;
        } else if (c == '"') {
            inString_ = true;
        } else if (c == '{') {
            ++depth_;
        } else if (c == '}') {
            --depth_;
        }

        if (depth_ == 0) {
            if (!discarding_) {
                QByteArray frame = std::move(partial_);
                // start stays 0 when the object began in an earlier feed. For example, feeds {"a
                // and ":1} give partial_ {"a, and all four bytes of the second feed are appended
                // to it.
                frame.append(data + start, i + 1 - start);
                pieces.push_back({SplitPiece::Kind::frame, std::move(frame), 0});
            }
            resetObject();
        } else if (!discarding_ && partialSize_ >= maxFrame_) {
            // The piece reports the bytes kept so far; with maxFrame 4, the stream {"abc drops at
            // {"ab with size 4.
            pieces.push_back({SplitPiece::Kind::oversize, {}, partialSize_});
            if (inString_) {
                // Keep following the object's structure, but none of its bytes.
                partial_.clear();
                partialSize_ = 0;
                // While discarding, partialSize_ stays 0 because the count at the top of the loop
                // is skipped.
                discarding_ = true;
            } else {
                resetObject();
            }
        }
    }

    if (depth_ > 0 && !discarding_) {
        // An object carried over from an earlier feed continues from this feed's first byte.
        const qsizetype from = partial_.isEmpty() ? start : 0;
        partial_.append(data + from, size - from);
    }
    flushSkipped();
    return pieces;
}

}  // namespace vexo
