// How a block of the status file becomes bitmaps: each 64-byte block is tested once for the
// three classes of byte that the reader tells apart, and the result is one bit a byte.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t scanBlockSize = 64;

// Bit i stands for byte i of the block, on every byte order.
struct blockClasses {
    std::uint64_t space; // the whitespace that separates items: " \t\n\v\f\r"
    std::uint64_t digit; // '0' to '9'
    std::uint64_t sign;  // '+' and '-'
};

// The 64 bytes from `block` on, which must all be readable.
blockClasses classifyBlock(const char* block);

// The same without any processor-specific instruction; classifyBlock uses it where the
// processor offers nothing faster, and the tests hold the two against each other.
blockClasses classifyBlockPortable(const char* block);

// The first whitespace byte, or the first byte that is not whitespace, in [at, end); `end`
// when there is none.
const char* findSpace(const char* at, const char* end);
const char* findNonSpace(const char* at, const char* end);
