// A job's owner as the panel can show it: one word of 1 to 7 bytes.
#pragma once

#include <string>
#include <string_view>

// Shown for no owner, and wherever the server does not show the owner.
inline constexpr char unknownOwner[] = "-";

// `owner` made one word of at most 7 bytes: whitespace (ASCII and Unicode's spaces) and
// control characters (C0, DEL, C1) become "_", as does each byte that is not part of a
// well-formed UTF-8 character; then the name is cut after the last whole character that fits
// in 7 bytes. An empty owner gives unknownOwner.
std::string shownOwner(std::string_view owner);
