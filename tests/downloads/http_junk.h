#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::test {

// Malformed and hostile HTTP requests, the same ones for the same seed and case number on every
// machine (the generator is mt19937_64, whose output the language fixes; no library
// distributions). No request ever names one of the names given as offered, not even after
// percent-decoding, whitespace trimming or a case change: a success answer to any of them is a
// fault of the server, never a lenient but correct reading.
class HttpJunk final {
  public:
    HttpJunk(std::uint64_t seed, std::vector<std::string> offeredNames);

    std::string request(std::uint64_t caseNumber) const;

  private:
    std::uint64_t seed_;
    std::vector<std::string> offered_;
};

// What a server sent back on one connection, split into responses by their lengths, up to the
// first one after which the server closes.
struct HttpAnswers {
    std::vector<int> statuses;  // in the order sent, interim 1xx answers included
    // Empty when the bytes read as a sequence of HTTP/1.x responses (the last one may be cut
    // short by the close); otherwise what was wrong with them.
    std::string malformed;
};

HttpAnswers readAnswers(const std::string& bytes);

// Bytes as C-style escaped text, cut after limit bytes, for failure messages.
std::string printable(const std::string& bytes, std::size_t limit = 160);

}  // namespace vexo::test
