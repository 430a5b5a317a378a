// How a block of the status file becomes bitmaps: each 64-byte block is tested once for the
// two classes of byte that every block needs, whitespace and digits, and the result is one bit
// a byte. The signs, which only some blocks hold, are looked for only in those.
// BlockClassifiers.h holds the classifiers, which each build of the scan compiles for itself.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t scanBlockSize = 64;

// Bit i stands for byte i of the block, on every byte order.
struct blockClasses {
    std::uint64_t space; // the whitespace that separates items: " \t\n\v\f\r"
    std::uint64_t digit; // '0' to '9'
};

// The first whitespace byte, or the first byte that is not whitespace, in [at, end); `end`
// when there is none.
const char* findSpace(const char* at, const char* end);
const char* findNonSpace(const char* at, const char* end);

// The start of the `count`-th item counted back from `at`, 1 being the last item that starts
// before `at`; null if fewer than `count` start after `from`.
//
// Needs: `from` is whitespace, before `at`, and the bytes between are whole items, each a word
// of its own, as the scan vouches for them: an item starts at a word's first byte and nowhere
// else. A word that holds more than one item (a sign or a letter glued to a number's digits,
// "80+120", "1guest") is trouble for the scan, which stops at its first byte.
const char* itemStartBefore(const char* from, const char* at, int count);
