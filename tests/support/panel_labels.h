// The panel's five labels, byte for byte as the operator sees them, for the tests' expected
// panels. They are written out here rather than taken from the program, so that a test built
// on them checks the program's labels instead of repeating them.
#pragma once

#include <string>
#include <string_view>

// In the panel's order: the user, the paper left, the ink left, the number waiting, the state.
inline constexpr std::string_view panelLabels[] = {
    "---------------------사용자     ", "---------------------남은 용지  ",
    "---------------------남은 잉크  ", "---------------------대기 명수  ",
    "---------------------현재 상태  "};

// The whole panel the program shows for these values, in the panel's order, with the empty
// line after it.
inline std::string expectedPanel(std::string_view name, std::string_view paper,
                                 std::string_view ink, std::string_view waiting,
                                 std::string_view state) {
    const std::string_view values[] = {name, paper, ink, waiting, state};
    std::string panel;
    for (std::size_t line = 0; line < std::size(values); ++line) {
        panel.append(panelLabels[line]).append(values[line]).append("\n");
    }
    return panel.append("\n");
}
