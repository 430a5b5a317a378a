// What the user line shows of a name: the name's own bytes, except that nothing in it may
// drive, move or hide text on the operator's terminal.
#pragma once

#include <cstddef>
#include <string_view>

// Writes the name as shown to `out`, which must have room for name.size() bytes, and returns
// how many bytes it wrote (never more than name.size()). One "?" stands for each byte that is
// not part of a well-formed UTF-8 sequence, and for each control character (C0, DEL, C1) and
// each format character (Unicode general category Cf); everything else is copied as it is.
std::size_t writeShownName(std::string_view name, char* out);
