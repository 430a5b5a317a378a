// The five-line panel: Korean labels padded to 32 terminal columns, each followed by its value.
#pragma once

#include "LCDInterface.h"

#include <cstddef>
#include <cstdio>

inline constexpr std::size_t valueFieldSize = 32;

// Five labels, at most 36 bytes each; a name of at most 7 bytes; four numbers of at most
// 11 characters; six line breaks.
inline constexpr std::size_t panelCapacity = 5 * 36 + (userNameSize - 1) + 4 * 11 + 6;

struct panelText {
    char bytes[panelCapacity];
    std::size_t length;
};

// The panel and the empty line after it. The name shows as writeShownName gives it, so that
// it can neither drive the operator's terminal nor move the values after it.
void formatPanel(const printerStatus* status, const char* name, panelText* panel);

void writePanel(std::FILE* out, const printerStatus* status, const char* name);
