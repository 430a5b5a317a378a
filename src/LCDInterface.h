// The printer's LCD panel: one update cycle reads the status file and shows it as a
// five-line panel on standard output, then pauses for a second.
//
// This header's name, `printerStatus` with its fields, `p_sUpdate`, `lcdInterface`, and `main`
// that calls p_sUpdate for ever, are the program's fixed interface. They stay as they are, also
// where they break this code's own naming (the prefix of p_sUpdate): do not rename, merge or
// move them when tidying.
#pragma once

#include <cstddef>
#include <cstdint>

// The printer's status as its writer reports it; the fields are in the status file's order.
struct printerStatus {
    std::int32_t remainingInk;
    std::int32_t remainingPaper;
    std::int32_t waitingCount;
    std::int32_t currentState;
};

// The user's name travels beside the record as NUL-terminated text in a field of this many
// bytes, so it holds at most userNameSize - 1 bytes of text.
inline constexpr std::size_t userNameSize = 8;

// Looked up in the working directory afresh every cycle.
inline constexpr char statusFileName[] = "print2LCD.txt";

inline constexpr unsigned cyclePauseSeconds = 1;

// One update cycle: reads the status file, shows the panel, and returns after the pause.
void p_sUpdate();

// Writes the panel for `status` and `name` to standard output, flushes it, and pauses.
void lcdInterface(const printerStatus* status, const char* name);
