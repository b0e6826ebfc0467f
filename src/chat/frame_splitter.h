#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace vexo {

// One thing the splitter found in the stream, in stream order.
struct SplitPiece {
    enum class Kind {
        frame,     // a complete top-level JSON object; bytes holds it exactly
        skipped,   // size bytes outside any object (whitespace between objects is not counted)
        oversize,  // an object grew past the limit unfinished; its size bytes were dropped
    };
    Kind kind;
    QByteArray bytes;
    qsizetype size = 0;
};

// Cuts a chat connection's byte stream into whole JSON objects, however TCP happened to split or
// join the writes. Braces are counted outside strings only, honouring escapes, so text inside a
// message cannot end its frame early. Pure: bytes in, pieces out, no sockets, no logging.
//
// Memory stays bounded: an object still unfinished after maxFrame bytes is dropped and its buffer
// freed; bytes outside objects are only counted. A frame that long is a long text, cut inside its
// string, so the rest of it is followed to the object's end without being kept: braces in that
// text must not pass for the start of the next frame. A drop outside a string, or a byte that
// cannot stand outside a JSON string, means the bytes were never an object: the splitter then
// looks for the next opening brace.
class FrameSplitter final {
  public:
    static constexpr qsizetype kMaxFrame = 1024 * 1024;

    explicit FrameSplitter(qsizetype maxFrame = kMaxFrame) : maxFrame_(maxFrame) {}

    std::vector<SplitPiece> feed(QByteArrayView bytes);

    // Bytes of an object that has begun but not yet ended (kept for the next feed).
    qsizetype pendingBytes() const { return partialSize_; }
    // Inside an object that is still to be delivered (not one already dropped for its size).
    bool insideFrame() const { return depth_ > 0 && !discarding_; }

  private:
    void resetObject();

    const qsizetype maxFrame_;
    QByteArray partial_;         // the unfinished object's bytes from earlier feeds
    qsizetype partialSize_ = 0;  // its size including the current feed's share
    qsizetype depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool discarding_ = false;  // skipping the rest of an object dropped for its size
};

}  // namespace vexo
