/*
 * Tests requestedName and DownloadList without a server: which request targets decode to an
 * offerable base name and which are refused, and that a snapshot keeps its contents while the list
 * changes.
 */
#include "downloads/request_name.h"
#include "downloads/download_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vexo {
namespace {

TEST(RequestedNameTest, DecodesTheTargetIntoAName) {
    // Escaped and raw UTF-8 are accepted alike, plus signs and queries stay literal, and "%25zz"
    // is decoded only once.
    const std::pair<const char*, const char*> cases[] = {
        {"/a%20b.pdf", "a b.pdf"},
        {"/a b.pdf", "a b.pdf"},
        {"/%D0%BF%D1%80%D0%B8.txt", "\xD0\xBF\xD1\x80\xD0\xB8.txt"},
        {"/%c3%a9.txt", "\xC3\xA9.txt"},
        {"/\xC3\xA9.txt", "\xC3\xA9.txt"},
        {"/a+b.txt", "a+b.txt"},
        {"/r.txt?x=1", "r.txt?x=1"},
        {"/%25zz", "%zz"},
        {"/...", "..."},
        {"/a\\b", "a\\b"},
    };
    for (const auto& [target, name] : cases) {
        EXPECT_EQ(requestedName(target), std::optional<std::string>(name)) << target;
    }
}

TEST(RequestedNameTest, RefusesWhatNoOfferedFileCanBeCalled) {
    // Every case must return nullopt rather than a cleaned-up name.
    const char* const cases[] = {
        // not a file name
        "/", "", "r.txt", "*", "/.", "/..", "/%2E%2E",
        // paths, plain or encoded
        "//etc/passwd", "/../etc/passwd", "/x/r.txt", "/..%2Fr.txt", "/%2Fetc%2Fpasswd",
        // broken percent-encoding
        "/%", "/a%2", "/%zz", "/%+1",
        // not UTF-8: stray byte, overlong forms, surrogate, beyond U+10FFFF, cut short
        "/%FF", "/%C0%AF", "/%E0%80%AF", "/%ED%A0%80", "/%F4%90%80%80", "/%C3", "/\xC3",
        // NUL, which would cut the name short wherever it meets C
        "/%00", "/r.txt%00.pdf"};
    for (const char* target : cases) {
        EXPECT_EQ(requestedName(target), std::nullopt) << target;
    }
}

// removeOne drops the first "/x/r.txt", so after holds the é file and then the later r.txt;
// findOffered compares names exactly, so "R.TXT" finds nothing.
TEST(DownloadListTest, SnapshotsStayAsTakenWhileTheListChanges) {
    DownloadList list;
    list.append(QStringLiteral("/x/r.txt"));
    const auto before = list.snapshot();

    list.append(QStringLiteral("/y/\u00e9 t.txt"));
    list.append(QStringLiteral("/x/r.txt"));
    ASSERT_TRUE(list.removeOne(QStringLiteral("/x/r.txt")));
    const auto after = list.snapshot();

    ASSERT_EQ(before->size(), 1u);
    EXPECT_EQ(before->front().path, "/x/r.txt");
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].name, "\xC3\xA9 t.txt");
    EXPECT_EQ((*after)[1].name, "r.txt");
    EXPECT_EQ(findOffered(*after, "r.txt"), &(*after)[1]);
    EXPECT_EQ(findOffered(*after, "R.TXT"), nullptr);
}

}  // namespace
}  // namespace vexo
