// How a block of the status file becomes bitmaps: each 64-byte block is tested once for the
// three classes of byte that the reader tells apart, and the result is one bit a byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t scanBlockSize = 64;

// Bit i stands for byte i of the block, on every byte order.
struct blockClasses {
    std::uint64_t space; // the whitespace that separates items: " \t\n\v\f\r"
    std::uint64_t digit; // '0' to '9'
    std::uint64_t sign;  // '+' and '-'
};


// The vector helpers, inline so that the scan compiles them into its own loop.
namespace byteVectors {

// Sixteen bytes side by side, in the compilers' generic vector type: each operation works on
// every byte at once, in whatever vector unit the target has (SSE2, NEON, or plain words).
using byteVector = unsigned char __attribute__((vector_size(16)));
// What a comparison gives: all ones in a byte where it holds, zero where not.
using byteMask = signed char __attribute__((vector_size(16)));

inline constexpr std::size_t vectorSize = 16;

inline byteVector loadVector(const char* bytes) {
    byteVector vector;
    std::memcpy(&vector, bytes, sizeof vector);
    return vector;
}

inline byteVector repeated(unsigned char byte) {
    return byteVector{} + byte;
}

// Where lowest <= byte <= highest: one unsigned comparison after moving the range to 0.
inline byteMask within(byteVector bytes, unsigned char lowest, unsigned char highest) {
    return (bytes - repeated(lowest)) <= repeated(highest - lowest);
}

// One bit a byte, bit i for byte i: the top bit of each byte's mask gathered. The multiplier
// lands the top bit of byte k of a word, shifted down to bit 8k, in bit 56 + k.
inline std::uint64_t gatherMaskPortable(byteMask mask) {
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    std::uint64_t bits = 0;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t word = halves[half];
        if constexpr (std::endian::native == std::endian::big) {
            word = __builtin_bswap64(word); // byte 0 of the memory into the low bits
        }
        const std::uint64_t tops = (word >> 7) & 0x0101010101010101U;
        bits |= (tops * 0x0102040810204080U >> 56) << (8 * half);
    }
    return bits;
}

inline std::uint64_t gatherMask(byteMask mask) {
#if defined(__SSE2__)
    return static_cast<std::uint16_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
    return gatherMaskPortable(mask);
#endif
}

struct vectorClasses {
    byteMask space;
    byteMask digit;
    byteMask sign;
};

inline vectorClasses classifyVector(const char* bytes) {
    const byteVector vector = loadVector(bytes);
    return {within(vector, '\t', '\r') | (vector == repeated(' ')), within(vector, '0', '9'),
            (vector == repeated('+')) | (vector == repeated('-'))};
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] inline blockClasses classify(const char* block) {
    blockClasses classes{};
#pragma GCC unroll 4
    for (std::size_t i = 0; i < scanBlockSize / vectorSize; ++i) {
        const vectorClasses part = classifyVector(block + vectorSize * i);
        const auto shift = static_cast<int>(vectorSize * i);
        classes.space |= gather(part.space) << shift;
        classes.digit |= gather(part.digit) << shift;
        classes.sign |= gather(part.sign) << shift;
    }
    return classes;
}

} // namespace byteVectors

// The 64 bytes from `block` on, which must all be readable.
[[gnu::always_inline]] inline blockClasses classifyBlock(const char* block) {
    return byteVectors::classify<byteVectors::gatherMask>(block);
}

// The same without any processor-specific instruction; classifyBlock uses it where the
// processor offers nothing faster, and the tests hold the two against each other.
inline blockClasses classifyBlockPortable(const char* block) {
    return byteVectors::classify<byteVectors::gatherMaskPortable>(block);
}

// The first whitespace byte, or the first byte that is not whitespace, in [at, end); `end`
// when there is none.
const char* findSpace(const char* at, const char* end);
const char* findNonSpace(const char* at, const char* end);
