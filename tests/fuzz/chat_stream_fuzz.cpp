// The chat server's receive path on an arbitrary byte stream cut into arbitrary reads: the
// splitter, strict UTF-8 decoding and the owner's frame parsing, as a peer's bytes meet them.
//
// Input: byte 0 chooses the mode and the frame limit, byte 1 how the stream is cut into reads;
// the rest is the stream itself (raw mode) or texts separated by NUL bytes that a sender encodes
// as frames first (sender mode; a text starting with "/" is offered as a file).

#include "app/home_controller.h"
#include "chat/chat_frames.h"
#include "chat/frame_splitter.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace vexo::fuzz {
namespace {

using Kind = SplitPiece::Kind;

const QString kPeer = QStringLiteral("10.77.0.2");

struct Options {
    bool senderMode = false;
    qsizetype limit = FrameSplitter::kMaxFrame;
    unsigned maxRead = 1;
    unsigned seed = 0;
};

Options readOptions(uint8_t mode, uint8_t cutting) {
    static constexpr qsizetype kLimits[] = {FrameSplitter::kMaxFrame, 16, 64, 256};
    static constexpr unsigned kReads[] = {1, 3, 16, 4096};
    Options options;
    options.senderMode = (mode & 1) != 0;
    options.limit = kLimits[(mode >> 1) & 3];
    options.maxRead = kReads[cutting & 3];
    options.seed = cutting >> 2;
    return options;
}

// Reads of 1 to maxRead bytes, as TCP may deliver them.
std::vector<SplitPiece> feedInReads(FrameSplitter& splitter, const QByteArray& stream,
                                    const Options& options) {
    std::minstd_rand rng(options.seed + 1);
    std::vector<SplitPiece> pieces;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype length =
            std::min(1 + static_cast<qsizetype>(rng() % options.maxRead), stream.size() - at);
        for (SplitPiece& piece : splitter.feed(QByteArrayView(stream).sliced(at, length))) {
            pieces.push_back(std::move(piece));
        }
        at += length;
    }
    return pieces;
}

// Skipped runs are reported per read, so only their merged sizes can be compared.
std::vector<SplitPiece> mergeSkipped(std::vector<SplitPiece> pieces) {
    std::vector<SplitPiece> merged;
    for (SplitPiece& piece : pieces) {
        if (piece.kind == Kind::skipped && !merged.empty() && merged.back().kind == Kind::skipped) {
            merged.back().size += piece.size;
        } else {
            merged.push_back(std::move(piece));
        }
    }
    return merged;
}

bool samePieces(const std::vector<SplitPiece>& a, const std::vector<SplitPiece>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].bytes != b[i].bytes || a[i].size != b[i].size) {
            return false;
        }
    }
    return true;
}

std::vector<QByteArray> framesOf(const std::vector<SplitPiece>& pieces) {
    std::vector<QByteArray> frames;
    for (const SplitPiece& piece : pieces) {
        if (piece.kind == Kind::frame) {
            frames.push_back(piece.bytes);
        }
    }
    return frames;
}

// Every frame is a whole object taken from the stream, in stream order; nothing is counted twice.
void checkPiecesComeFromStream(const std::vector<SplitPiece>& pieces, const QByteArray& stream,
                               qsizetype limit) {
    qsizetype from = 0;
    qsizetype accounted = 0;
    for (const SplitPiece& piece : pieces) {
        if (piece.kind != Kind::frame) {
            check(piece.size > 0, "a skipped or dropped run is not empty");
            accounted += piece.size;
            continue;
        }
        const QByteArray& frame = piece.bytes;
        check(frame.startsWith('{') && frame.endsWith('}'), "a frame is brace to brace");
        check(frame.size() <= limit, "a frame is within the limit");
        const qsizetype at = stream.indexOf(frame, from);
        check(at >= 0, "a frame's bytes stand in the stream, after the previous frame");
        from = at + frame.size();
        accounted += frame.size();

        // A whole object read on its own is that one object and nothing else.
        FrameSplitter alone(limit);
        const std::vector<SplitPiece> again = alone.feed(frame);
        check(again.size() == 1 && again.front().kind == Kind::frame &&
                  again.front().bytes == frame && !alone.insideFrame(),
              "a frame split again is the same single frame");
    }
    check(accounted <= stream.size(), "pieces account for no more bytes than the stream holds");
}

// What the chat server's owner makes of one frame; returns the stored message if any.
std::optional<Message> receive(const QByteArray& frame) {
    const std::optional<QString> text = decodeUtf8(frame);
    if (!text) {
        return std::nullopt;
    }
    check(text->toUtf8() == frame, "strict UTF-8 decoding keeps every byte");

    QString error;
    const bool parses = parseChatFrame(*text, error).has_value();
    try {
        Message message = receivedMessage(kPeer, *text);
        check(parses, "a stored message comes from a readable frame");
        check(message.ipAddress == kPeer && message.destIP.isEmpty(),
              "a received message is filed under its sender");
        check(message.status == QLatin1String("0"), "status is always 0");
        if (message.type == QLatin1String(kFileOfferFrameType)) {
            check(!message.sourceName.contains(QLatin1Char('/')),
                  "an offered file's name holds no directory");
        } else {
            check(message.sourceName.isEmpty(), "only file offers carry a file name");
        }
        return message;
    } catch (const std::runtime_error&) {
        check(!parses, "a readable frame is not refused");
        return std::nullopt;
    }
}

struct Sent {
    QByteArray frame;
    QString content;
    bool fileOffer = false;
};

// What a sending client writes for each text of the input, the way the conversation does.
std::vector<Sent> encodeTexts(const QByteArray& payload) {
    std::vector<Sent> sent;
    for (const QByteArray& part : payload.split('\0')) {
        const QString text = QString::fromUtf8(part);
        if (text.isEmpty()) {
            continue;  // an empty text is never sent
        }
        if (text.startsWith(QLatin1Char('/'))) {
            const QString name = lastPathComponent(text);
            if (!name.isEmpty()) {
                sent.push_back({encodeFileOfferFrame(name), name, true});
            }
        } else {
            sent.push_back({encodeTextFrame(text), text, false});
        }
    }
    return sent;
}

void run(const Options& options, const QByteArray& payload) {
    std::vector<Sent> sent;
    QByteArray stream;
    if (options.senderMode) {
        sent = encodeTexts(payload);
        for (const Sent& s : sent) {
            stream += s.frame;
        }
    } else {
        stream = payload;
    }

    FrameSplitter whole(options.limit);
    const std::vector<SplitPiece> inOneRead = mergeSkipped(whole.feed(stream));
    FrameSplitter cut(options.limit);
    const std::vector<SplitPiece> inReads = mergeSkipped(feedInReads(cut, stream, options));
    check(samePieces(inOneRead, inReads), "the pieces do not depend on how reads cut the stream");
    check(whole.pendingBytes() == cut.pendingBytes() && whole.insideFrame() == cut.insideFrame(),
          "what is left pending does not depend on the reads");
    checkPiecesComeFromStream(inReads, stream, options.limit);

    const std::vector<QByteArray> frames = framesOf(inReads);
    std::vector<std::optional<Message>> received;
    for (const QByteArray& frame : frames) {
        received.push_back(receive(frame));
    }
    if (!options.senderMode) {
        return;
    }

    // Every frame a sender wrote arrives intact and in order, unless it was too long to keep;
    // a dropped one takes nothing else with it.
    std::vector<const Sent*> kept;
    for (const Sent& s : sent) {
        if (s.frame.size() <= options.limit) {
            kept.push_back(&s);
        }
    }
    check(frames.size() == kept.size(), "every frame within the limit arrives, and only those");
    for (size_t i = 0; i < kept.size(); ++i) {
        check(frames[i] == kept[i]->frame, "a frame arrives byte for byte as written");
        check(received[i].has_value(), "a frame a sender wrote is stored");
        const Message& message = *received[i];
        check(message.content == kept[i]->content, "the text arrives as it was typed");
        check(message.type ==
                  QLatin1String(kept[i]->fileOffer ? kFileOfferFrameType : kTextFrameType),
              "the frame's kind arrives");
        check(!kept[i]->fileOffer || message.sourceName == kept[i]->content,
              "an offered file is stored under its name");
    }
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vexo::fuzz::silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const vexo::fuzz::Options options = vexo::fuzz::readOptions(data[0], data[1]);
    const QByteArray payload(reinterpret_cast<const char*>(data) + 2,
                             static_cast<qsizetype>(size - 2));
    vexo::fuzz::run(options, payload);
    return 0;
}
