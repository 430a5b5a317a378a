// The five-line panel: Korean labels padded to 32 terminal columns, each followed by its value.
#pragma once

#include "LCDInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

// Each label is 21 hyphens, the Korean text and spaces: 32 columns on a terminal where a
// Hangul syllable takes two, so every value starts in column 33.
inline constexpr std::string_view userLabel = "---------------------사용자     ";
inline constexpr std::string_view paperLabel = "---------------------남은 용지  ";
inline constexpr std::string_view inkLabel = "---------------------남은 잉크  ";
inline constexpr std::string_view waitingLabel = "---------------------대기 명수  ";
inline constexpr std::string_view stateLabel = "---------------------현재 상태  ";

// The length of a number's decimal text: its digits, and a sign if it is negative.
constexpr std::size_t decimalLength(std::int64_t value) {
    std::size_t length = value < 0 ? 2 : 1;
    for (value /= 10; value != 0; value /= 10) {
        ++length;
    }
    return length;
}

// The widest number a field can hold: the smallest, "-2147483648".
inline constexpr std::size_t widestNumberLength =
    decimalLength(std::numeric_limits<std::int32_t>::min());
static_assert(widestNumberLength >= decimalLength(std::numeric_limits<std::int32_t>::max()));

// The longest panel: the five labels, a name as long as the field allows (a shown name is
// never longer than the name, see writeShownName), four of the widest numbers, and a line
// break after each line and after the panel.
inline constexpr std::size_t panelCapacity =
    userLabel.size() + paperLabel.size() + inkLabel.size() + waitingLabel.size() +
    stateLabel.size() + (userNameSize - 1) + 4 * widestNumberLength + 6;

struct panelText {
    char bytes[panelCapacity];
    std::size_t length;
};

// The panel and the empty line after it. The name shows as writeShownName gives it, so that
// it can neither drive the operator's terminal nor move the values after it.
void formatPanel(const printerStatus* status, const char* name, panelText* panel);

void writePanel(std::FILE* out, const printerStatus* status, const char* name);
