#include "PanelDisplay.h"
#include "panel_labels.h"

#include <climits>
#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string panelFor(printerStatus status, const char* name) {
    panelText panel;
    formatPanel(&status, name, &panel);
    return {panel.bytes, panel.length};
}

// Written out whole, byte for byte, so that this test holds the labels of the other tests'
// expected panels to what the operator sees.
TEST(Panel, ShowsPaperAboveInkWithValuesUnpadded) {
    const std::string guestPanel = "---------------------사용자     guest\n"
                                   "---------------------남은 용지  120\n"
                                   "---------------------남은 잉크  80\n"
                                   "---------------------대기 명수  3\n"
                                   "---------------------현재 상태  1\n"
                                   "\n";
    EXPECT_EQ(panelFor({80, 120, 3, 1}, "guest"), guestPanel);
    EXPECT_EQ(expectedPanel("guest", "120", "80", "3", "1"), guestPanel);
}

TEST(Panel, NegativeAndExtremeValuesAndAnEmptyName) {
    EXPECT_EQ(panelFor({INT32_MIN, INT32_MAX, -1, 0}, ""),
              expectedPanel("", "2147483647", "-2147483648", "-1", "0"));
    EXPECT_EQ(panelFor({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, "홍길"),
              expectedPanel("홍길", "-2147483648", "-2147483648", "-2147483648", "-2147483648"));
}

// Nothing in a name may reach the terminal as anything but a character that takes its cells
// in order: every control, every format character and every byte outside well-formed UTF-8
// shows as one "?".
TEST(Panel, ShowsWhatCouldDriveOrShiftTheTerminalAsQuestionMarks) {
    struct nameCase {
        std::string name;
        std::string shown;
    };
    // The names steer a terminal on purpose.
    // NOLINTBEGIN(misc-misleading-bidirectional)
    const nameCase cases[] = {
        // Controls: C0 at both ends, DEL, C1 in UTF-8 at both ends and the CSI in the middle.
        {"\x1b[2J", "?[2J"},
        {"a\tb\rc\x7f", "a?b?c?"},
        {"\x01\x1f", "??"},
        {"\xC2\x9B"
         "0m",
         "?0m"},
        {"\xC2\x80\xC2\x9F", "??"},
        // Format characters, each one "?" whatever its length: the soft hyphen, the Arabic
        // letter mark, the zero-width space, joiners and word joiner, the bidirectional
        // marks, embeddings, overrides and isolates, the byte-order mark, a tag character.
        {"a\xC2\xAD", "a?"},
        {"\xD8\x9C"
         "a",
         "?a"},
        {"ab\xE2\x80\x8D", "ab?"},
        {"\xE2\x80\x8B\xE2\x80\x8C", "??"},
        {"\xE2\x80\x8E\xE2\x80\x8F", "??"},
        {"\xE2\x80\xAA\xE2\x80\xAE", "??"},
        {"\xE2\x81\xA0", "?"},
        {"\xE2\x81\xA6\xE2\x81\xA9", "??"},
        {"\xEF\xBB\xBF"
         "ab",
         "?ab"},
        {"\xF3\xA0\x80\x81", "?"},
        // Not well-formed UTF-8, one "?" a byte: a lone continuation byte (the raw 8-bit
        // CSI), overlong forms, surrogates, past U+10FFFF, bytes never used, sequences cut
        // short by the end of the name or by the next character.
        {"a\x9B"
         "b",
         "a?b"},
        {"\xC0\x9B", "??"},
        {"\xC1\xBF", "??"},
        {"\xE0\x80\xAF", "???"},
        {"\xF0\x8F\xBF\xBF", "????"},
        {"\xED\xA0\x80", "???"},
        {"\xED\xBF\xBF", "???"},
        {"\xF4\x90\x80\x80", "????"},
        {"\xF5\x80\x80\x80", "????"},
        {"\xFE\xFF", "??"},
        {"ab\xC2", "ab?"},
        {"a\xEC\x9D", "a??"},
        {"\xE2\x80"
         "a",
         "??a"},
        // Everything else passes as its bytes: the next character after C1, the edges of
        // each sequence length and of each gap above, Hangul, a character past the BMP.
        {"\xC2\xA0"
         "a",
         "\xC2\xA0"
         "a"},
        {"~\xC2\xAC\xC2\xAE", "~\xC2\xAC\xC2\xAE"},
        {"\xDF\xBF\xE0\xA0\x80", "\xDF\xBF\xE0\xA0\x80"},
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
        {"\xE2\x80\x8A\xE2\x80\x90", "\xE2\x80\x8A\xE2\x80\x90"},
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"홍길", "홍길"},
    };
    // NOLINTEND(misc-misleading-bidirectional)
    for (const nameCase& c : cases) {
        EXPECT_EQ(panelFor({1, 2, 3, 4}, c.name.c_str()),
                  expectedPanel(c.shown, "2", "1", "3", "4"))
            << testing::PrintToString(c.name);
    }
}

// A name of seven bad bytes is the longest shown name, and stays within the panel.
TEST(Panel, AShownNameIsNeverLongerThanTheName) {
    const std::string panel = panelFor({1, 2, 3, 4}, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    EXPECT_EQ(panel, expectedPanel("???????", "2", "1", "3", "4"));
}

// The longest panel there is, the widest numbers and the longest name, fills the buffer
// exactly: none of it is cut, and the buffer has no room it never uses.
TEST(Panel, TheLongestPanelFillsItsBufferExactly) {
    const std::string panel = panelFor({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, "abcdefg");
    EXPECT_EQ(panel,
              expectedPanel("abcdefg", "-2147483648", "-2147483648", "-2147483648", "-2147483648"));
    EXPECT_EQ(panel.size(), panelCapacity);
}

TEST(Panel, ShowsAtMostTheFieldsSevenBytes) {
    EXPECT_EQ(panelFor({1, 2, 3, 4}, "abcdefghij"), expectedPanel("abcdefg", "2", "1", "3", "4"));
}

// A terminal that gives each Hangul syllable two columns puts every value in column 33.
TEST(Panel, EveryLabelIsThirtyTwoColumnsWide) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const std::string panel = panelFor({1, 2, 3, 4}, "n");
    const std::vector<std::string> values = {"n", "2", "1", "3", "4"};
    std::size_t lineStart = 0;
    for (const std::string& value : values) {
        const std::size_t lineEnd = panel.find('\n', lineStart);
        ASSERT_NE(lineEnd, std::string::npos);
        const std::string line = panel.substr(lineStart, lineEnd - lineStart);
        ASSERT_TRUE(line.ends_with(value)) << line;
        const std::string label = line.substr(0, line.size() - value.size());
        std::wstring wide(label.size(), L'\0');
        const std::size_t count = std::mbstowcs(wide.data(), label.c_str(), wide.size());
        ASSERT_NE(count, static_cast<std::size_t>(-1)) << label;
        wide.resize(count);
        EXPECT_EQ(wcswidth(wide.c_str(), wide.size()), 32) << label;
        lineStart = lineEnd + 1;
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
