// Where items start, byte by byte, as the format defines it: the tests' own plain statement of
// the rule, apart from the scan's bitmaps and the look back's loop, which are both held to it.
#pragma once

#include <cstddef>
#include <string_view>

bool plainIsSpace(char c);
bool plainIsDigit(char c);
bool plainIsSign(char c);

// Bytes as the search for item starts sees them: `from` is whitespace, and it and every byte
// before it count as whitespace.
struct plainText {
    std::string_view bytes;
    std::size_t from;
};

bool spaceAt(const plainText* text, std::size_t at);

// Whether an item starts at the byte among words of one item each, as the scan vouches for
// them: the first byte of a word.
bool itemStartsAt(const plainText* text, std::size_t at);
