// How a block of the status file becomes bitmaps: each 64-byte block is tested once for the
// three classes of byte that the reader tells apart, and the result is one bit a byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t scanBlockSize = 64;

// Bit i stands for byte i of the block, on every byte order.
struct blockClasses {
    std::uint64_t space; // the whitespace that separates items: " \t\n\v\f\r"
    std::uint64_t digit; // '0' to '9'
    std::uint64_t sign;  // '+' and '-'
    // '2' to '9': where a number of ten digits that starts there may be too large for 32 bits
    std::uint64_t fromTwo;
};

// The vector helpers. They are defined here, and of internal linkage, so that the scan
// compiles them into its own loop, each build of it for its own processor.
namespace byteVectors {

// Sixteen bytes side by side, in the compilers' generic vector type: each operation works on
// every byte at once, in whatever vector unit the target has (SSE2, NEON, or plain words).
using byteVector = unsigned char __attribute__((vector_size(16)));
// What a comparison gives: all ones in a byte where it holds, zero where not.
using byteMask = signed char __attribute__((vector_size(16)));

template <typename vector> [[gnu::always_inline]] static inline vector load(const char* bytes) {
    vector loaded;
    std::memcpy(&loaded, bytes, sizeof loaded);
    return loaded;
}

template <typename vector>
[[gnu::always_inline]] static inline vector repeated(unsigned char byte) {
    return vector{} + byte;
}

// Where lowest <= byte <= highest: one unsigned comparison after moving the range to 0.
template <typename vector>
[[gnu::always_inline]] static inline auto within(vector bytes, unsigned char lowest,
                                                 unsigned char highest) {
    return (bytes - repeated<vector>(lowest)) <= repeated<vector>(highest - lowest);
}

template <typename mask> struct classMasks {
    mask space;
    mask digit;
    mask sign;
    mask fromTwo;
};

template <typename vector>
[[gnu::always_inline]] static inline auto classifyVector(const char* bytes) {
    const auto v = load<vector>(bytes);
    using mask = decltype(within(v, 0, 0));
    return classMasks<mask>{
        within(v, '\t', '\r') | (v == repeated<vector>(' ')), within(v, '0', '9'),
        (v == repeated<vector>('+')) | (v == repeated<vector>('-')), within(v, '2', '9')};
}

// One bit a byte, bit i for byte i: the top bit of each byte's mask gathered. The multiplier
// lands the top bit of byte k of a word, shifted down to bit 8k, in bit 56 + k.
static inline std::uint64_t gatherMaskPortable(byteMask mask) {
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

[[gnu::always_inline]] static inline std::uint64_t gatherMask(byteMask mask) {
#if defined(__SSE2__)
    return static_cast<std::uint16_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(mask)));
#else
    return gatherMaskPortable(mask);
#endif
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline blockClasses classify(const char* block) {
    constexpr std::size_t width = sizeof(byteVector);
    blockClasses classes{};
#pragma GCC unroll 4
    for (std::size_t i = 0; i < scanBlockSize / width; ++i) {
        const auto part = classifyVector<byteVector>(block + width * i);
        const auto shift = static_cast<int>(width * i);
        classes.space |= gather(part.space) << shift;
        classes.digit |= gather(part.digit) << shift;
        classes.sign |= gather(part.sign) << shift;
        classes.fromTwo |= gather(part.fromTwo) << shift;
    }
    return classes;
}

#if defined(__AVX2__)
// With AVX2, thirty-two bytes at a time, and each byte classified by two table lookups, one
// by its low four bits and one by its high four, that together give all its classes at once:
// each class is a set of low halves for one high half, so a byte is in it where both lookups
// have its bit. Whitespace needs two such sets (tab to CR, and the space).
using wideVector = unsigned char __attribute__((vector_size(32)));

namespace classBits {
inline constexpr unsigned char tabToCR = 0x80;
inline constexpr unsigned char space = 0x40;
inline constexpr unsigned char digit = 0x20;
inline constexpr unsigned char fromTwo = 0x10;
inline constexpr unsigned char sign = 0x08;
inline constexpr unsigned char digits = digit | fromTwo; // '2' to '9'

// Indexed by the low half: 0 ' ' '0', 1 '1', 2 to 8 the digits from two, 9 tab and '9',
// 10 to 13 LF VT FF CR, of which 11 and 13 are also '+' and '-'. The byte shuffle looks up
// each half of the vector in its own sixteen bytes, so they come twice.
inline constexpr wideVector byLowHalf = {space | digit,
                                         digit,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         tabToCR | digits,
                                         tabToCR,
                                         tabToCR | sign,
                                         tabToCR,
                                         tabToCR | sign,
                                         0,
                                         0,
                                         space | digit,
                                         digit,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         digits,
                                         tabToCR | digits,
                                         tabToCR,
                                         tabToCR | sign,
                                         tabToCR,
                                         tabToCR | sign,
                                         0,
                                         0};
// Indexed by the high half: 0 the controls, 2 the space and the signs, 3 the digits.
inline constexpr wideVector byHighHalf = {
    tabToCR, 0, space | sign, digits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    tabToCR, 0, space | sign, digits};
} // namespace classBits

// Each byte of `table` looked up by the byte of `indexes` (0 to 15) at the same place.
[[gnu::always_inline]] static inline wideVector lookUp(wideVector table, wideVector indexes) {
    return std::bit_cast<wideVector>(
        _mm256_shuffle_epi8(std::bit_cast<__m256i>(table), std::bit_cast<__m256i>(indexes)));
}

[[gnu::always_inline]] static inline wideVector classBitsOf(wideVector bytes) {
    return lookUp(classBits::byLowHalf, bytes & 0x0F) & lookUp(classBits::byHighHalf, bytes >> 4);
}

// The top bit of each byte, one bit a byte.
[[gnu::always_inline]] static inline std::uint64_t topBits(wideVector bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(std::bit_cast<__m256i>(bytes)));
}

// Doubling each byte moves its next class bit up to the top.
[[gnu::always_inline]] static inline blockClasses classifyHalf(const char* bytes) {
    const wideVector bits = classBitsOf(load<wideVector>(bytes));
    const wideVector spaceUp = bits + bits;
    const wideVector digitUp = spaceUp + spaceUp;
    const wideVector fromTwoUp = digitUp + digitUp;
    return {topBits(bits | spaceUp), topBits(digitUp), topBits(fromTwoUp + fromTwoUp),
            topBits(fromTwoUp)};
}

[[gnu::always_inline]] static inline blockClasses classifyWide(const char* block) {
    const blockClasses low = classifyHalf(block);
    const blockClasses high = classifyHalf(block + 32);
    return {low.space | high.space << 32, low.digit | high.digit << 32, low.sign | high.sign << 32,
            low.fromTwo | high.fromTwo << 32};
}
#endif

} // namespace byteVectors

// The 64 bytes from `block` on, which must all be readable.
[[gnu::always_inline]] static inline blockClasses classifyBlock(const char* block) {
#if defined(__AVX2__)
    return byteVectors::classifyWide(block);
#else
    return byteVectors::classify<byteVectors::gatherMask>(block);
#endif
}

// The same without any processor-specific instruction; classifyBlock uses it where the
// processor offers nothing faster, and the tests hold the two against each other.
static inline blockClasses classifyBlockPortable(const char* block) {
    return byteVectors::classify<byteVectors::gatherMaskPortable>(block);
}

// The first whitespace byte, or the first byte that is not whitespace, in [at, end); `end`
// when there is none.
const char* findSpace(const char* at, const char* end);
const char* findNonSpace(const char* at, const char* end);
