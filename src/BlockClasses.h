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
// Needs: `from` is whitespace, before `at`. An item starts at a word's first byte, or inside a
// word where it is glued to a number ("80+120"), as the scan takes glued items; but nothing
// starts inside a name, which is the rest of its word. The bytes read alone cannot tell a name
// from numbers, so the caller names the one name between `from` and `at` whose lead looks
// glued (`gluedName`, its first byte: "0+7x", "+1x"), or null where there is none. Five items
// hold one name, so one is all the scan's stops need.
const char* itemStartBefore(const char* from, const char* at, int count,
                            const char* gluedName = nullptr);
