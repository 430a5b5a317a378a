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
bool digitAt(const plainText* text, std::size_t at);
bool signAt(const plainText* text, std::size_t at);

// Whether the byte is in a word's lead: it and every byte back to the whitespace before its
// word are digits or signs.
bool inLead(const plainText* text, std::size_t at);

// Whether the byte is a digit and the digits side by side with it, back from it, follow a sign.
bool followsSign(const plainText* text, std::size_t at);

// Whether an item glued to a number starts at the byte: it is neither whitespace nor a digit
// and follows a digit of a word's lead; and it is a sign, or the digits before it follow one.
bool gluedStartAt(const plainText* text, std::size_t at);

// Whether any item starts at the byte: the first byte of a word, or a glued item.
bool itemStartsAt(const plainText* text, std::size_t at);
