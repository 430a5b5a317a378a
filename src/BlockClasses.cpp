#include "BlockClasses.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sixteen bytes side by side, in the compilers' generic vector type: each operation works on
// every byte at once, in whatever vector unit the target has (SSE2, NEON, or plain words).
using byteVector = unsigned char __attribute__((vector_size(16)));
// What a comparison gives: all ones in a byte where it holds, zero where not.
using byteMask = signed char __attribute__((vector_size(16)));

constexpr std::size_t vectorSize = 16;

byteVector loadVector(const char* bytes) {
    byteVector vector;
    std::memcpy(&vector, bytes, sizeof vector);
    return vector;
}

byteVector repeated(unsigned char byte) {
    return byteVector{} + byte;
}

// Where lowest <= byte <= highest: one unsigned comparison after moving the range to 0.
byteMask within(byteVector bytes, unsigned char lowest, unsigned char highest) {
    return (bytes - repeated(lowest)) <= repeated(highest - lowest);
}

// One bit a byte, bit i for byte i: the top bit of each byte's mask gathered. The multiplier
// lands the top bit of byte k of a word, shifted down to bit 8k, in bit 56 + k.
std::uint64_t gatherMaskPortable(byteMask mask) {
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

std::uint64_t gatherMask(byteMask mask) {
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

vectorClasses classifyVector(const char* bytes) {
    const byteVector vector = loadVector(bytes);
    return {within(vector, '\t', '\r') | (vector == repeated(' ')), within(vector, '0', '9'),
            (vector == repeated('+')) | (vector == repeated('-'))};
}

template <std::uint64_t (*gather)(byteMask)> blockClasses classify(const char* block) {
    blockClasses classes{};
    for (std::size_t i = 0; i < scanBlockSize / vectorSize; ++i) {
        const vectorClasses part = classifyVector(block + vectorSize * i);
        const auto shift = static_cast<int>(vectorSize * i);
        classes.space |= gather(part.space) << shift;
        classes.digit |= gather(part.digit) << shift;
        classes.sign |= gather(part.sign) << shift;
    }
    return classes;
}

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

blockClasses classifyBlock(const char* block) {
    return classify<gatherMask>(block);
}

blockClasses classifyBlockPortable(const char* block) {
    return classify<gatherMaskPortable>(block);
}

const char* findSpace(const char* at, const char* end) {
    for (; end - at >= static_cast<std::ptrdiff_t>(scanBlockSize); at += scanBlockSize) {
        const std::uint64_t space = classifyBlock(at).space;
        if (space != 0) {
            return at + std::countr_zero(space);
        }
    }
    while (at != end && !isSpace(*at)) {
        ++at;
    }
    return at;
}

const char* findNonSpace(const char* at, const char* end) {
    for (; end - at >= static_cast<std::ptrdiff_t>(scanBlockSize); at += scanBlockSize) {
        const std::uint64_t space = classifyBlock(at).space;
        if (space != ~std::uint64_t{0}) {
            return at + std::countr_one(space);
        }
    }
    while (at != end && isSpace(*at)) {
        ++at;
    }
    return at;
}
