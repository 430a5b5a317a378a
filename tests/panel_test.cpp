#include "PanelDisplay.h"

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

std::string expectedPanel(const std::string& name, const std::string& paper, const std::string& ink,
                          const std::string& waiting, const std::string& state) {
    return "---------------------사용자     " + name + "\n" + "---------------------남은 용지  " +
           paper + "\n" + "---------------------남은 잉크  " + ink + "\n" +
           "---------------------대기 명수  " + waiting + "\n" +
           "---------------------현재 상태  " + state + "\n" + "\n";
}

TEST(Panel, ShowsPaperAboveInkWithValuesUnpadded) {
    EXPECT_EQ(panelFor({80, 120, 3, 1}, "guest"), expectedPanel("guest", "120", "80", "3", "1"));
}

TEST(Panel, NegativeAndExtremeValuesAndAnEmptyName) {
    EXPECT_EQ(panelFor({INT32_MIN, INT32_MAX, -1, 0}, ""),
              expectedPanel("", "2147483647", "-2147483648", "-1", "0"));
    EXPECT_EQ(panelFor({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, "홍길"),
              expectedPanel("홍길", "-2147483648", "-2147483648", "-2147483648", "-2147483648"));
}

TEST(Panel, ShowsControlCharactersInTheNameAsQuestionMarks) {
    struct nameCase {
        const char* name;
        const char* shown;
    };
    const nameCase cases[] = {
        {"\x1b[2J", "?[2J"},       // an escape that would clear the screen
        {"a\tb\rc\x7f", "a?b?c?"}, // C0 controls and DEL
        {"\x01\x1f", "??"},        // both ends of the C0 range
        {"\xC2\x9B"
         "0m",
         "?0m"},                    // the C1 control sequence introducer, in UTF-8
        {"\xC2\x80\xC2\x9F", "??"}, // both ends of the C1 range
        {"\xC2\xA0"
         "a",
         "\xC2\xA0"
         "a"},                // the next character after C1 passes
        {"ab\xC2", "ab\xC2"}, // a lead byte with nothing after it passes
        {"홍길", "홍길"},
    };
    for (const nameCase& c : cases) {
        EXPECT_EQ(panelFor({1, 2, 3, 4}, c.name), expectedPanel(c.shown, "2", "1", "3", "4"))
            << c.name;
    }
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
