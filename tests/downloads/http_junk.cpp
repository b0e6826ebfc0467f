/*
 * Builds reproducible junk HTTP requests for server tests and parses the bytes a server sends
 * back. HttpJunk::request seeds an Rng from the seed and the case number, then a Builder draws one
 * of six request shapes from fixed tables of bad targets, methods, versions, separators, line
 * ends, headers and bodies, or uses random bytes, long repeats and byte mutations. The request may
 * then be cut short or placed behind a sound request. Builder::target replaces any target that a
 * loose reading could turn into an offered name with "/nope". readAnswers splits a reply stream
 * into statuses by Content-Length, and printable escapes bytes for failure messages.
 */
#include "http_junk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string_view>

namespace vexo::test {
namespace {

using namespace std::string_literals;

// Every draw goes through this one engine, so the order of calls fixes each request as much as the
// seed does.
class Rng final {
  public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    // n must be greater than zero, because pick on an empty list would take a remainder by zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    bool percent(int p) { return below(100) < static_cast<std::size_t>(p); }
    template <typename List>
    const auto& pick(const List& list) {
        // std::size works both on the fixed arrays and on the offered vector.
        return list[below(std::size(list))];
    }
    char byte() { return static_cast<char>(engine_() & 0xFF); }

  private:
    std::mt19937_64 engine_;
};

// {offered} stands for an offered name; every entry differs from it in a way that counts.
const std::string kTargets[] = {
    "",
    "*",
    "/",
    ".",
    "..",
    "/.",
    "/..",
    "/../secret.txt",
    "/../../../../../../etc/passwd",
    "/%2e%2e/secret.txt",
    "/%2E%2E%2Fsecret.txt",
    "/..%2fsecret.txt",
    "/%2e%2e%5csecret.txt",
    "/secret.txt",
    "/offer/{offered}",
    "//{offered}",
    "/{offered}/",
    "/{offered}/.",
    "/./{offered}",
    "/{offered}?",
    "/{offered}#x",
    "/{offered}%",
    "/{offered}%2",
    "/{offered}%zz",
    "/{offered}%00",
    "/{offered}%00.txt",
    "/x\0{offered}"s,
    "/\0"s,
    "/{offered}\r",
    "/{offered}%20x",
    "/x%20{offered}",
    "/%",
    "/%%",
    "/%%%",
    "/%g0",
    "/%0g",
    "/%C0%AE%C0%AE",
    "/%ED%A0%80",
    "/%F4%90%80%80",
    "/%FF%FE",
    "/%E2%82",
    "/\x80\xff",
    "http://127.0.0.1:2024/{offered}",
    "{offered}",
    "/nope",
};

// The s suffix keeps embedded NUL bytes, which a plain C string literal would cut off.
const std::string kMethods[] = {
    "GET",  "POST", "PUT",    "DELETE",  "OPTIONS", "TRACE", "CONNECT", "PATCH",
    "BREW", "get",  "G\0ET"s, "GET\x80", "",        "-",     "GET /",   std::string(5000, 'G'),
};

const std::string kVersions[] = {
    "HTTP/1.1",  "HTTP/1.0", "HTTP/0.9", "HTTP/2.0",       "HTTP/1.2", "HTTP/11",     "http/1.1",
    "HTTP/1.1x", "HTTP/",    "",         "HTTP/1.1 extra", "\x01",     "HTTP/1.1\0"s,
};

// Repeats weight the draw: a single space comes up 3 times in 6.
const std::string kSeparators[] = {" ", " ", " ", "  ", "\t", ""};
// CRLF is picked half the time; the rest are bare or reversed line ends.
const std::string kLineEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"};

// Header blocks without the blank line that ends them.
const std::string kHeaders[] = {
    "Host: vexo\r\n",
    "",
    "Host:\r\n",
    "Host: a\r\nHost: b\r\n",
    "NoColon\r\n",
    ": empty name\r\n",
    " folded: first line\r\n",
    "Host: vexo\r\n continued\r\n",
    "X\0Y: z\r\n"s,
    "X-Y: a\0b\r\n"s,
    "\x80\xff: \xfe\r\n",
    "Host: vexo\nX-Bare: lf\n",
    "Content-Length: -1\r\n",
    "Content-Length: 18446744073709551616\r\n",
    "Content-Length: 1x\r\n",
    "Content-Length: 5\r\nContent-Length: 6\r\n",
    "Transfer-Encoding: gzip\r\n",
    "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
    "Expect: bogus\r\n",
    "Range: bytes=-1\r\n",
    "Connection: close\r\n",
};

// A header block and body that lie about each other or the chunk format.
const std::string kBodies[] = {
    "Content-Length: 10\r\n\r\nshort",
    "Content-Length: 3\r\n\r\nmuch longer than three",
    "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
    "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\nx\r\n",
    "Transfer-Encoding: chunked\r\n\r\n5\r\nab",
    "Transfer-Encoding: chunked\r\n\r\n0\r\nTrailer junk\r\n\r\n",
    "Transfer-Encoding: chunked\r\n\r\n3;ext=\x01\r\nabc\r\n0\r\n\r\n",
    "Expect: 100-continue\r\nContent-Length: 4\r\n\r\nbody",
    "Expect: 100-continue\r\nContent-Length: 100000\r\n\r\n",
};

const std::size_t kLongSizes[] = {1000, 8000, 33000, 70000, 200000};

// The search resumes after the inserted text, so a replacement that contains from is not replaced
// again.
std::string replaceAll(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Roughly how a lenient server could read a target: decoded where the escapes are sound,
// trimmed, without its slash, in lower case.
std::string looseName(std::string_view target) {
    // Example: "/R.TXT\r" becomes "/r.txt\r" in the loop, loses the trailing \r, then loses the
    // leading slash, giving "r.txt". Leading blanks and any number of slashes are stripped.
    std::string out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // An escape needs two hex digits after the percent sign; a decoded byte is kept as-is and
        // not lowercased, and a broken escape is copied as plain text.
        if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(target[i + 1]) &&
            std::isxdigit(target[i + 2])) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(target[i]))));
        }
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!out.empty() && blank(out.back())) {
        out.pop_back();
    }
    std::size_t start = 0;
    while (start < out.size() && (blank(out[start]) || out[start] == '/')) {
        ++start;
    }
    return out.substr(start);
}

// Keeps references to the Rng and to the lowercased offered names, so both must outlive it.
class Builder final {
  public:
    Builder(Rng& rng, const std::vector<std::string>& offered) : rng_(rng), offered_(offered) {}

    std::string target() {
        std::string t;
        // Half the targets come from kTargets, a quarter are random characters, and a quarter are
        // long repeats of one unit.
        switch (rng_.below(4)) {
            case 0:
            case 1:
                t = replaceAll(rng_.pick(kTargets), "{offered}", rng_.pick(offered_));
                break;
            case 2: {
                // The s suffix keeps the NUL inside the character set.
                static const std::string kChars("%./?#\0\x7f\x80\xff aZ09+~\\;"s);
                t = "/";
                // 1 to 300 characters, each a raw random byte one time in ten.
                for (std::size_t n = 1 + rng_.below(300); n > 0; --n) {
                    t.push_back(rng_.percent(10) ? rng_.byte() : rng_.pick(kChars));
                }
                break;
            }
            default: {
                static const std::string kUnits[] = {"a", "%41", "../", "%2e%2e%2f", "%"};
                const std::string& unit = rng_.pick(kUnits);
                t = "/";
                // The count is the picked size divided by the unit size, so the target comes close
                // to that size: for example, 8000 / 3 for "../" gives 2666 units, 7998 bytes after
                // the slash.
                for (std::size_t n = rng_.pick(kLongSizes) / unit.size(); n > 0; --n) {
                    t += unit;
                }
            }
        }
        // The library hands the target over as a C string, so what stands after a NUL byte is
        // never seen: "/a.bin<NUL>x" asks for a.bin, as "/a.bin" does. A target that names an
        // offered file before its first NUL is a real request, not junk.
        const std::string_view seen = std::string_view(t).substr(0, t.find('\0'));
        // Both the full target and the part before the first NUL are compared; find returning npos
        // makes seen the whole target.
        for (const std::string& name : offered_) {
            if (looseName(t) == name || looseName(seen) == name) {
                return "/nope";
            }
        }
        return t;
    }

    // The method and the version are each valid half the time, drawn independently.
    std::string requestLine() {
        const bool validMethod = rng_.percent(50);
        const bool validVersion = rng_.percent(50);
        return (validMethod ? "GET"s : rng_.pick(kMethods)) + rng_.pick(kSeparators) + target() +
               rng_.pick(kSeparators) + (validVersion ? "HTTP/1.1"s : rng_.pick(kVersions)) +
               rng_.pick(kLineEnds);
    }

    // Either one header line of a long picked size, or 300 to 3299 short header lines.
    std::string hugeHeaders() {
        if (rng_.percent(50)) {
            return "X-Big: " + std::string(rng_.pick(kLongSizes), 'x') + "\r\n";
        }
        std::string many;
        for (std::size_t n = 300 + rng_.below(3000); n > 0; --n) {
            many += "X-N: v\r\n";
        }
        return many;
    }

    // 1 to 600 random bytes, half the time followed by a blank line so the server sees an ended
    // head.
    std::string randomBytes() {
        std::string bytes;
        for (std::size_t n = 1 + rng_.below(600); n > 0; --n) {
            bytes.push_back(rng_.byte());
        }
        if (rng_.percent(50)) {
            bytes += "\r\n\r\n";
        }
        return bytes;
    }

    // A request that looks nearly right, with bytes flipped, dropped or inserted.
    std::string mutated() {
        // The base request is 34 bytes, and at most four mutations can each remove only one byte,
        // so r never becomes empty before below is called.
        std::string r = "GET /nope HTTP/1.1\r\nHost: vexo\r\n\r\n";
        for (std::size_t n = 1 + rng_.below(4); n > 0; --n) {
            const std::size_t at = rng_.below(r.size());
            switch (rng_.below(3)) {
                case 0:
                    r[at] = rng_.byte();
                    break;
                case 1:
                    r.erase(at, 1);
                    break;
                default:
                    r.insert(at, 1, rng_.byte());
            }
        }
        return r;
    }

    // kind picks the shape: 0 random bytes, 1 a junk request line, 2 a junk target, 3 junk or huge
    // headers, 4 a body that misstates its own length, 5 a mutation.
    std::string whole(std::size_t kind) {
        switch (kind) {
            case 0:
                return randomBytes();
            case 1:
                return requestLine() + rng_.pick(kHeaders) + "\r\n";
            case 2:
                return "GET " + target() + " HTTP/1.1\r\nHost: vexo\r\n\r\n";
            case 3:
                return "GET /nope HTTP/1.1\r\n" + rng_.pick(kHeaders) +
                       (rng_.percent(40) ? hugeHeaders() : "") + "\r\n";
            case 4:
                return rng_.pick(kMethods) + " " + target() + " HTTP/1.1\r\nHost: vexo\r\n" +
                       rng_.pick(kBodies);
            default:
                return mutated();
        }
    }

  private:
    Rng& rng_;
    const std::vector<std::string>& offered_;
};

}  // namespace

// Offered names are lowercased once here so that they compare equal to looseName's lowercased
// output.
HttpJunk::HttpJunk(std::uint64_t seed, std::vector<std::string> offeredNames)
    : seed_(seed), offered_(std::move(offeredNames)) {
    std::transform(offered_.begin(), offered_.end(), offered_.begin(), [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    });
}

// Cases 0 and 1 (a quarter) cut a shape from 1 to 5 short, case 2 (an eighth) puts any shape
// behind a sound request, and the rest send one whole shape.
std::string HttpJunk::request(std::uint64_t caseNumber) const {
    // Each case from its own stream: a failing case can be replayed alone.
    Rng rng(seed_ * 0x9E3779B97F4A7C15ULL + caseNumber);
    Builder build(rng, offered_);
    switch (rng.below(8)) {
        case 0:  // cut short, as if the client stopped sending
        case 1: {
            const std::string whole = build.whole(1 + rng.below(5));
            // At least one byte is kept, and the cut may keep the whole request.
            return whole.substr(0, 1 + rng.below(whole.size()));
        }
        case 2:  // pipelined behind a sound request
            return "GET /nope HTTP/1.1\r\nHost: vexo\r\n\r\n" + build.whole(rng.below(6));
        default:
            return build.whole(rng.below(6));
    }
}

// Reads responses one after another from a running offset until the bytes end or a response
// forbids going on.
HttpAnswers readAnswers(const std::string& bytes) {
    HttpAnswers answers;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = std::string_view(bytes).substr(at);
        // A tail under 12 bytes is accepted only while its first bytes still match "HTTP/1.1 ", as
        // a status line cut off by the close.
        if (rest.size() < 12) {
            if (!std::string_view("HTTP/1.1 ").starts_with(rest.substr(0, 9))) {
                answers.malformed = "not a status line: " + printable(std::string(rest));
            }
            return answers;  // cut short by the close
        }
        // Bytes 0 to 6 must be "HTTP/1.", byte 8 a space and bytes 9 to 11 three digits; byte 7
        // can be any minor version.
        if (!rest.starts_with("HTTP/1.") || rest[8] != ' ' || !std::isdigit(rest[9]) ||
            !std::isdigit(rest[10]) || !std::isdigit(rest[11])) {
            answers.malformed = "not a status line: " + printable(std::string(rest));
            return answers;
        }
        const int status = std::stoi(std::string(rest.substr(9, 3)));
        answers.statuses.push_back(status);
        // Without the blank line, the status counts but the rest of the head is taken as cut
        // short.
        const std::size_t headEnd = rest.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return answers;
        }
        std::string head(rest.substr(0, headEnd));
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The server closes after this answer, so a client reads nothing past it. (libmicrohttpd
        // 0.9.75 sends its header block twice in some of its own error answers, which only
        // garbles the body of an answer whose status has been read already.)
        if (head.find("\r\nconnection: close") != std::string::npos) {
            return answers;
        }
        // Without Content-Length, 1xx, 204 and 304 answers have no body, so the next response
        // starts right after the head; any other status reads to the close.
        std::size_t length = 0;
        if (const std::size_t field = head.find("\r\ncontent-length:");
            field != std::string::npos) {
            // 17 is the length of "\r\ncontent-length:"; stoul skips the space after the colon.
            length = std::stoul(head.substr(field + 17));
        } else if (status >= 200 && status != 204 && status != 304) {
            return answers;  // the body runs to the close
        }
        // If a body is cut short, the offset passes the end and the loop stops.
        at += headEnd + 4 + length;
    }
    return answers;
}

// The limit counts input bytes, not output characters; for example, "\x01A\r" becomes the text
// \x01A\r.
std::string printable(const std::string& bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            // Four characters such as "\xFF" plus the terminating NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    // The suffix gives the full size so that a cut message still shows how much there was.
    if (bytes.size() > limit) {
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}

}  // namespace vexo::test
