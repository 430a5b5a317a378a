// A job's owner becomes one word of 1 to 7 bytes that the panel shows whole.
#include "OwnerName.h"
#include "StatusFile.h"
#include "Utf8.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

TEST(OwnerName, BecomesOneWordOfAtMostSevenBytesCutAtAWholeCharacter) {
    struct nameCase {
        std::string owner;
        std::string shown;
    };
    const nameCase cases[] = {
        {"guest", "guest"},
        {"", "-"},
        {"seven77", "seven77"},
        {"eight888", "eight88"},
        {std::string(100000, 'x'), "xxxxxxx"},
        // 김철수 is nine bytes; the third syllable would not fit whole.
        {"김철수", "김철"},
        {"a김철수", "a김철"},
        {"ab김철수", "ab김"},
        {"abcdeé", "abcdeé"},
        {"abcdefé", "abcdef"},
        {"😀😀", "😀"},
        // Whitespace and controls each become one underscore, wherever they stand.
        {"a b", "a_b"},
        {" lead", "_lead"},
        {"tab\there", "tab_her"},
        {"\r\n\v\f", "____"},
        {"\x1b[2J", "_[2J"},
        {"del\x7f", "del_"},
        {"c1\xC2\x85\xC2\x9B", "c1__"},
        {"no\xC2\xA0"
         "break",
         "no_brea"},
        {"\xE3\x80\x80"
         "ideo",
         "_ideo"},
        // Bytes that are not well-formed UTF-8, one underscore each, so the cut stays exact.
        {"\xFF\xFEok", "__ok"},
        {"\xED\xA0\x80", "___"},
        {"\xC0\xAF", "__"},
        {"abc\xE2\x82", "abc__"},
    };
    for (const nameCase& c : cases) {
        EXPECT_EQ(shownOwner(c.owner), c.shown) << "owner: " << c.owner;
    }
}

bool isWellFormed(std::string_view text) {
    while (!text.empty()) {
        const codePoint next = decodeUtf8(text);
        if (next.length == 0 || isControlCharacter(next.value)) {
            return false;
        }
        text.remove_prefix(next.length);
    }
    return true;
}

// Whatever a server sends, the writer's name is one the panel reads whole and shows as it is.
TEST(OwnerName, AnyBytesGiveAWordThePanelReadsWholeAndShowsAsItIs) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string owner(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : owner) {
            c = static_cast<char>(byte(random));
        }
        const std::string shown = shownOwner(owner);
        ASSERT_TRUE(isStatusName(shown)) << "from " << owner.size() << " bytes: " << shown;
        ASSERT_TRUE(isWellFormed(shown)) << shown;
    }
}

} // namespace
