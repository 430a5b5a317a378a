// The block classifiers, compiled into each build of the scan for its own processor, inside
// the build's namespace (LCD_PANEL_SCAN_BUILD, which the build's source defines before it
// includes this). Nothing here is shared between builds: every function is of internal linkage
// or in the build's namespace, and none of the standard library's inline functions is called,
// since one compiled with one build's instructions could be kept by the linker for all.
#pragma once

#include "BlockClasses.h"
#include "FormatRules.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// 64-bit ARM, little-endian: NEON's pairwise adds gather a block's bitmap at once (the static
// model in bench/mca_block.sh sets LCD_PANEL_NEON_BITMAPS to 0 to see the multiply instead).
#if !defined(LCD_PANEL_NEON_BITMAPS) && defined(__aarch64__) && defined(__ARM_NEON) &&             \
    !defined(__ARM_BIG_ENDIAN)
#define LCD_PANEL_NEON_BITMAPS 1
#endif
#if LCD_PANEL_NEON_BITMAPS
#include <arm_neon.h>
#endif

#if !defined(LCD_PANEL_SCAN_BUILD)
#error "a build of the scan names its namespace in LCD_PANEL_SCAN_BUILD"
#endif

namespace LCD_PANEL_SCAN_BUILD {

// The vector helpers. They are defined here, and of internal linkage, so that the scan
// compiles them into its own loop, each build of it for its own processor.
namespace byteVectors {

// Sixteen bytes side by side, in the compilers' generic vector type: each operation works on
// every byte at once, in whatever vector unit the target has (SSE2, NEON, or plain words).
using byteVector = unsigned char __attribute__((vector_size(16)));
// What a comparison gives: all ones in a byte where it holds, zero where not. Compared as
// signed bytes, which every vector unit can.
using byteMask = signed char __attribute__((vector_size(16)));
// The same thirty-two bytes wide, for AVX2.
using wideVector = unsigned char __attribute__((vector_size(32)));
using wideMask = signed char __attribute__((vector_size(32)));

template <typename vector> [[gnu::always_inline]] static inline vector load(const char* bytes) {
    vector loaded;
    std::memcpy(&loaded, bytes, sizeof loaded);
    return loaded;
}

// Where lowest <= byte <= highest. Adding moves the range to the bottom of the signed bytes,
// -128 up, so that one signed comparison tells it, with no unsigned comparison needed.
template <unsigned char lowest, unsigned char highest>
[[gnu::always_inline]] static constexpr byteMask within(byteVector bytes) {
    constexpr auto shift = static_cast<unsigned char>(0x80U - lowest);
    constexpr auto bound = static_cast<signed char>(-128 + (highest - lowest) + 1);
    return __builtin_bit_cast(byteMask, static_cast<byteVector>(bytes + shift)) < bound;
}

[[gnu::always_inline]] static constexpr byteMask isSpace(byteVector bytes) {
    return within<formatRules::firstControlSpace, formatRules::lastControlSpace>(bytes) |
           (bytes == formatRules::space);
}

[[gnu::always_inline]] static constexpr byteMask isDigit(byteVector bytes) {
    return within<formatRules::firstDigit, formatRules::lastDigit>(bytes);
}

// '+' and '-' are two apart, and no other byte is 0 or 2 above '+': one comparison where two
// would need a copy of the bytes and an OR besides.
[[gnu::always_inline]] static constexpr byteMask isSign(byteVector bytes) {
    constexpr auto apart =
        static_cast<unsigned char>(~(formatRules::minusSign - formatRules::plusSign));
    return static_cast<byteVector>(static_cast<byteVector>(bytes - formatRules::plusSign) &
                                   apart) == 0;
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
    // The instruction clears the bits above the sixteen already.
    return static_cast<unsigned>(_mm_movemask_epi8(__builtin_bit_cast(__m128i, mask)));
#else
    return gatherMaskPortable(mask);
#endif
}

// Some comparisons' masks of sixteen bytes, and the bitmaps of a block made of them.
template <std::size_t count> struct maskList { byteMask at[count]; };
template <std::size_t count> struct bitmapList { std::uint64_t at[count]; };

#if LCD_PANEL_NEON_BITMAPS
// The bitmap of the four masks of a block with NEON: each byte keeps its own bit of its group of
// eight (1, 2, 4 ... 128), and three rounds of pairwise adds sum each group into one byte, the
// sixty-four bits in the low half of the register, byte 0 of the block in bit 0. A dozen
// instructions where gathering each mask through the general registers by a multiply costs
// about forty.
[[gnu::always_inline]] static inline std::uint64_t gatherBlockNeon(const byteMask* masks) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const auto weighed = [&weights](byteMask mask) {
        return vandq_u8(__builtin_bit_cast(uint8x16_t, mask), weights);
    };
    const uint8x16_t quarters = vpaddq_u8(vpaddq_u8(weighed(masks[0]), weighed(masks[1])),
                                          vpaddq_u8(weighed(masks[2]), weighed(masks[3])));
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
}
#endif

// The bitmaps of a block, sixteen bytes at a time: `masksOf` gives, for the sixteen bytes from
// a place, one comparison's mask for each bitmap, `count` of them.
template <std::uint64_t (*gather)(byteMask), std::size_t count, typename pieceMasks>
[[gnu::always_inline]] static inline bitmapList<count> bitmapsOf(const char* block,
                                                                 pieceMasks masksOf) {
    constexpr std::size_t width = sizeof(byteVector);
    constexpr std::size_t pieces = scanBlockSize / width;
    bitmapList<count> bitmaps{};
#if LCD_PANEL_NEON_BITMAPS
    if constexpr (gather == gatherMask) {
        byteMask all[count][pieces];
        for (std::size_t i = 0; i < pieces; ++i) {
            const maskList<count> masks = masksOf(block + width * i);
            for (std::size_t m = 0; m < count; ++m) {
                all[m][i] = masks.at[m];
            }
        }
        for (std::size_t m = 0; m < count; ++m) {
            bitmaps.at[m] = gatherBlockNeon(all[m]);
        }
        return bitmaps;
    }
#endif
#pragma GCC unroll 4
    for (std::size_t i = 0; i < pieces; ++i) {
        const maskList<count> masks = masksOf(block + width * i);
        for (std::size_t m = 0; m < count; ++m) {
            bitmaps.at[m] |= gather(masks.at[m]) << (width * i);
        }
    }
    return bitmaps;
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline blockClasses classify(const char* block) {
    const bitmapList<2> bitmaps = bitmapsOf<gather, 2>(block, [](const char* at) {
        const auto bytes = load<byteVector>(at);
        return maskList<2>{{isSpace(bytes), isDigit(bytes)}};
    });
    return {bitmaps.at[0], bitmaps.at[1]};
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline std::uint64_t signs(const char* block) {
    return bitmapsOf<gather, 1>(
               block, [](const char* at) { return maskList<1>{{isSign(load<byteVector>(at))}}; })
        .at[0];
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline std::uint64_t zeros(const char* block) {
    return bitmapsOf<gather, 1>(
               block, [](const char* at) { return maskList<1>{{load<byteVector>(at) == '0'}}; })
        .at[0];
}

// Where the numbers whose first digits are the bytes of `lead`, whose second are those of
// `second` and whose third those of `third` may be too large: three loads of the same bytes,
// one byte apart. Only the bytes that are digits of ten-digit numbers are asked about, so the
// others may give any answer, and digits compare as signed bytes.
static_assert(formatRules::leadDigitCount == 3, "the leads are judged by three digits");

template <typename mask>
[[gnu::always_inline]] static constexpr mask mayBeTooLarge(mask lead, mask second, mask third) {
    constexpr char first = formatRules::largestDigits[0];
    constexpr char next = formatRules::largestDigits[1];
    constexpr char belowLast = formatRules::largestDigits[2] - 1;
    return (lead > first) |
           ((lead == first) & ((second > next) | ((second == next) & (third > belowLast))));
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline std::uint64_t leads(const char* first) {
    return bitmapsOf<gather, 1>(first,
                                [](const char* at) {
                                    return maskList<1>{
                                        {mayBeTooLarge(load<byteMask>(at), load<byteMask>(at + 1),
                                                       load<byteMask>(at + 2))}};
                                })
        .at[0];
}

// A byte in every byte of a vector: a limit's digit, the zero, the leads' flags' offset.
template <typename mask> [[gnu::always_inline]] static inline mask everyByteOf(char digit) {
    return mask{} + digit;
}

#if defined(__AVX2__)
// GCC makes a vector of one byte repeated afresh at each use, three instructions from an
// immediate, and in a loop in every round: the ten digits' seven vectors cost the loop that
// compares whole blocks 21 instructions a block, and the leads' and the zeros' one each three
// in the blocks that judge them. An empty statement, which the compiler must take the vector
// from, makes it a value like any other, made once before the loop and kept in a register (the
// limits 2.38 to 2.11 x `wc -l`, the mix of seven 2.00 to 1.90 x).
template <> [[gnu::always_inline]] inline wideMask everyByteOf<wideMask>(char digit) {
    wideMask repeated = wideMask{} + digit;
    __asm__("" : "+x"(repeated));
    return repeated;
}
#endif

// Where the digits from `at` on, each one more where `above` is set (all ones, -1), are larger
// than `digit`.
template <typename vector, typename mask>
[[gnu::always_inline]] static inline mask largerWith(const char* at, mask above, char digit) {
    // Subtracted as unsigned bytes, which wrap where a byte that is no digit would overflow.
    const vector raised = load<vector>(at) - __builtin_bit_cast(vector, above);
    return __builtin_bit_cast(mask, raised) > everyByteOf<mask>(digit);
}

// Where the ten digits from each byte of `first` on make a number larger than 2147483647,
// compared as text: from the last digit back, the digits from one on are larger than the
// limit's if that digit is larger than the limit's, or equal to it with those after it larger.
// With `above` all ones (-1) where those after it are larger and 0 where not, that is one
// comparison a digit: the digit less `above` (one more where they are) against the limit's
// digit. Each byte compares only with the bytes after it, so that every place of the block is
// judged at once. Bytes that are not digits give any answer, and the sign is not looked at:
// -2147483648 is larger, and fits. `digit` is where the comparison stands, unrolled from the
// last digit back.
template <typename vector, typename mask, int digit = 0>
[[gnu::always_inline]] static inline mask aboveLargest(const char* first) {
    constexpr char limit = formatRules::largestDigits[digit];
    if constexpr (digit == formatRules::limitDigitCount - 1) {
        return load<mask>(first + digit) > everyByteOf<mask>(limit);
    } else {
        return largerWith<vector>(first + digit, aboveLargest<vector, mask, digit + 1>(first),
                                  limit);
    }
}

template <std::uint64_t (*gather)(byteMask)>
[[gnu::always_inline]] static inline std::uint64_t aboveLargestOf(const char* first) {
    return bitmapsOf<gather, 1>(
               first,
               [](const char* at) { return maskList<1>{{aboveLargest<byteVector, byteMask>(at)}}; })
        .at[0];
}

#if defined(__AVX2__)
// With AVX2, thirty-two bytes at a time, and each class found by one table lookup: the byte
// shuffle gives, for each byte, the entry of its low four bits (and zero for a byte of 128 or
// more), and the table holds at each entry the one byte of the class with those low bits, or
// a byte that has other low bits; so a byte is of the class where it equals its entry. The
// shuffle looks up each half of the vector in its own sixteen bytes, so the entries come
// twice.

// A class's table: at the entry of each byte of the class, by its low four bits, that byte;
// at each other entry a byte with other low bits (0, or 1 at entry 0), which no byte equals.
// The class's bytes must lie below 128 and differ in their low bits, as the assertions below
// hold them to.
struct lowHalfTable {
    unsigned char at[16];
};

consteval lowHalfTable byLowHalf(bool (*inClass)(char)) {
    lowHalfTable table{{1}};
    for (int byte = 0; byte < 128; ++byte) {
        if (inClass(static_cast<char>(byte))) {
            table.at[byte & 15] = static_cast<unsigned char>(byte);
        }
    }
    return table;
}

template <std::size_t... entry>
consteval wideVector twiceOver(lowHalfTable table, std::index_sequence<entry...> /*entries*/) {
    return wideVector{table.at[entry % 16]...};
}

consteval wideVector twiceOver(lowHalfTable table) {
    return twiceOver(table, std::make_index_sequence<sizeof(wideVector)>{});
}

// Entry 0 the space, 9 to 13 tab, LF, VT, FF and CR; entries 0 to 9 the digits; 11 the plus
// and 13 the minus.
inline constexpr lowHalfTable spaceEntries = byLowHalf(formatRules::isSpaceByte);
inline constexpr lowHalfTable digitEntries = byLowHalf(formatRules::isDigitByte);
inline constexpr lowHalfTable signEntries = byLowHalf(formatRules::isSignByte);
inline constexpr wideVector spaceByLowHalf = twiceOver(spaceEntries);
inline constexpr wideVector digitByLowHalf = twiceOver(digitEntries);
inline constexpr wideVector signByLowHalf = twiceOver(signEntries);

// Each byte's entry in `table`, by its low four bits (zero for a byte of 128 or more).
[[gnu::always_inline]] static inline wideVector lookUp(wideVector table, wideVector bytes) {
    return __builtin_bit_cast(wideVector, _mm256_shuffle_epi8(__builtin_bit_cast(__m256i, table),
                                                              __builtin_bit_cast(__m256i, bytes)));
}

// Where the bytes are of the class whose entries `table` holds.
[[gnu::always_inline]] static inline wideMask isOfClass(wideVector table, wideVector bytes) {
    return lookUp(table, bytes) == bytes;
}

[[gnu::always_inline]] static inline std::uint64_t gatherWide(wideMask mask) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(__builtin_bit_cast(__m256i, mask)));
}

// The bitmap of a block's bytes of one class.
[[gnu::always_inline]] static inline std::uint64_t bitmapWide(wideVector table, const char* block) {
    return gatherWide(isOfClass(table, load<wideVector>(block))) |
           gatherWide(isOfClass(table, load<wideVector>(block + 32))) << 32;
}

[[gnu::always_inline]] static inline blockClasses classifyWide(const char* block) {
    return {bitmapWide(spaceByLowHalf, block), bitmapWide(digitByLowHalf, block)};
}

[[gnu::always_inline]] static inline std::uint64_t signsWide(const char* block) {
    return bitmapWide(signByLowHalf, block);
}

[[gnu::always_inline]] static inline std::uint64_t zerosWide(const char* block) {
    const auto zero = __builtin_bit_cast(wideVector, everyByteOf<wideMask>('0'));
    return gatherWide(load<wideVector>(block) == zero) |
           gatherWide(load<wideVector>(block + 32) == zero) << 32;
}

// The same by table lookups. A lead reaches the limit's (214) in one of three ways, each a bit
// of a byte of flags: bit 7, its first digit is larger (3 or more); bit 6, its first is the
// limit's and its second larger (2, then 2 or more); bit 5, its first two are the limit's and
// its third as large or larger (21, then 4 or more). Each of the three digits looks up, by its
// low four bits, the ways its own place allows, and the AND of the three holds the ways the lead
// takes. A saturating add (leadFlagsToTop) brings bit 5 or 6 to the top bit, where bit 7 is.
// Each table comes twice, for each half of the shuffle.
consteval lowHalfTable leadFlags(int place) {
    lowHalfTable table{};
    for (char digit = formatRules::firstDigit; digit <= formatRules::lastDigit; ++digit) {
        const char limit = formatRules::largestDigits[place];
        unsigned flags = 0;
        for (int above = 0; above < formatRules::leadDigitCount; ++above) {
            const bool reaches =
                above == formatRules::leadDigitCount - 1 ? digit >= limit : digit > limit;
            const bool holds = place < above ? digit == limit : place > above || reaches;
            flags |= holds ? 0x80U >> above : 0U;
        }
        table.at[digit & 15] = static_cast<unsigned char>(flags);
    }
    return table;
}

inline constexpr lowHalfTable firstDigitEntries = leadFlags(0);
inline constexpr lowHalfTable secondDigitEntries = leadFlags(1);
inline constexpr lowHalfTable thirdDigitEntries = leadFlags(2);
inline constexpr wideVector firstDigitFlags = twiceOver(firstDigitEntries);
inline constexpr wideVector secondDigitFlags = twiceOver(secondDigitEntries);
inline constexpr wideVector thirdDigitFlags = twiceOver(thirdDigitEntries);
inline constexpr char leadFlagsToTop = 0x80 - (0x80 >> (formatRules::leadDigitCount - 1));

[[gnu::always_inline]] static inline std::uint64_t mayBeTooLargeWide(const char* first) {
    const wideMask toTop = everyByteOf<wideMask>(leadFlagsToTop);
    const wideVector flags = lookUp(firstDigitFlags, load<wideVector>(first)) &
                             lookUp(secondDigitFlags, load<wideVector>(first + 1)) &
                             lookUp(thirdDigitFlags, load<wideVector>(first + 2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_adds_epu8(__builtin_bit_cast(__m256i, flags), __builtin_bit_cast(__m256i, toTop))));
}

[[gnu::always_inline]] static inline std::uint64_t leadsWide(const char* first) {
    return mayBeTooLargeWide(first) | mayBeTooLargeWide(first + 32) << 32;
}

[[gnu::always_inline]] static inline std::uint64_t aboveLargestWide(const char* first) {
    return gatherWide(aboveLargest<wideVector, wideMask>(first)) |
           gatherWide(aboveLargest<wideVector, wideMask>(first + 32)) << 32;
}

// The tables against the rules, for every byte and every three digits, the shuffle and the
// saturating add done byte by byte.
consteval bool tableHolds(const lowHalfTable& table, bool (*inClass)(char)) {
    for (int byte = 0; byte < 256; ++byte) {
        if ((byte < 128 && table.at[byte & 15] == byte) != inClass(static_cast<char>(byte))) {
            return false;
        }
    }
    return true;
}

consteval bool leadFlagsHold() {
    const auto entry = [](const lowHalfTable& table, int digit) {
        return static_cast<unsigned>(table.at[(formatRules::firstDigit + digit) & 15]);
    };
    for (int lead = 0; lead < 1000; ++lead) {
        const unsigned flags = entry(firstDigitEntries, lead / 100) &
                               entry(secondDigitEntries, lead / 10 % 10) &
                               entry(thirdDigitEntries, lead % 10);
        const unsigned sum = flags + static_cast<unsigned>(leadFlagsToTop);
        const bool top = (sum > 0xFFU ? 0xFFU : sum) >= 0x80U;
        if (top != formatRules::leadMayBeTooLarge(static_cast<std::uint64_t>(lead))) {
            return false;
        }
    }
    return true;
}

static_assert(tableHolds(spaceEntries, formatRules::isSpaceByte));
static_assert(tableHolds(digitEntries, formatRules::isDigitByte));
static_assert(tableHolds(signEntries, formatRules::isSignByte));
static_assert(leadFlagsHold());
#endif

#if defined(__GNUC__) && !defined(__clang__)
// GCC evaluates the generic vectors in constant expressions (clang reads no lane of one there;
// the tests run both against every byte): each test of sixteen bytes against its rule, for every
// byte, and the leads for every three digits.
struct sixteenBytes {
    unsigned char at[16];
};

consteval byteVector bytesFrom(int first) {
    sixteenBytes bytes{};
    for (int i = 0; i < 16; ++i) {
        bytes.at[i] = static_cast<unsigned char>(first + i);
    }
    return __builtin_bit_cast(byteVector, bytes);
}

consteval bool vectorTestHolds(byteMask (*test)(byteVector), bool (*inClass)(char)) {
    for (int first = 0; first < 256; first += 16) {
        const byteMask mask = test(bytesFrom(first));
        for (int i = 0; i < 16; ++i) {
            if (mask[i] != (inClass(static_cast<char>(first + i)) ? -1 : 0)) {
                return false;
            }
        }
    }
    return true;
}

// Sixteen leads at a time, from `first` on, each digit of a lead in its own vector.
consteval bool vectorLeadsHold() {
    for (int first = 0; first < 1000; first += 16) {
        const auto digitsOf = [first](int divisor) {
            sixteenBytes digits{};
            for (int i = 0; i < 16; ++i) {
                digits.at[i] = static_cast<unsigned char>(formatRules::firstDigit +
                                                          (first + i) / divisor % 10);
            }
            return __builtin_bit_cast(byteMask, digits);
        };
        const byteMask mask = mayBeTooLarge(digitsOf(100), digitsOf(10), digitsOf(1));
        for (int i = 0; i < 16 && first + i < 1000; ++i) {
            const auto lead = static_cast<std::uint64_t>(first + i);
            if (mask[i] != (formatRules::leadMayBeTooLarge(lead) ? -1 : 0)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(vectorTestHolds(isSpace, formatRules::isSpaceByte));
static_assert(vectorTestHolds(isDigit, formatRules::isDigitByte));
static_assert(vectorTestHolds(isSign, formatRules::isSignByte));
static_assert(vectorLeadsHold());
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

// The signs, '+' and '-', of the 64 bytes from `block` on.
[[gnu::always_inline]] static inline std::uint64_t signsOfBlock(const char* block) {
#if defined(__AVX2__)
    return byteVectors::signsWide(block);
#else
    return byteVectors::signs<byteVectors::gatherMask>(block);
#endif
}

// The zeros, '0', of the 64 bytes from `block` on: where a number's leading zeros end.
[[gnu::always_inline]] static inline std::uint64_t zerosOfBlock(const char* block) {
#if defined(__AVX2__)
    return byteVectors::zerosWide(block);
#else
    return byteVectors::zeros<byteVectors::gatherMask>(block);
#endif
}

// Of the 64 ten-digit numbers whose first digits are the bytes from `first` on, those that
// may be too large for 32 bits; the 66 bytes from there must be readable.
[[gnu::always_inline]] static inline std::uint64_t leadsOfBlock(const char* first) {
#if defined(__AVX2__)
    return byteVectors::leadsWide(first);
#else
    return byteVectors::leads<byteVectors::gatherMask>(first);
#endif
}

// Of the 64 ten-digit numbers whose first digits are the bytes from `first` on, those larger
// than 2147483647, whatever their sign; the 73 bytes from there must be readable.
[[gnu::always_inline]] static inline std::uint64_t aboveLargestOfBlock(const char* first) {
#if defined(__AVX2__)
    return byteVectors::aboveLargestWide(first);
#else
    return byteVectors::aboveLargestOf<byteVectors::gatherMask>(first);
#endif
}

// The same without any processor-specific instruction; the functions above use them where the
// processor offers nothing faster, and the tests hold them against each other.
static inline blockClasses classifyBlockPortable(const char* block) {
    return byteVectors::classify<byteVectors::gatherMaskPortable>(block);
}

static inline std::uint64_t signsOfBlockPortable(const char* block) {
    return byteVectors::signs<byteVectors::gatherMaskPortable>(block);
}

static inline std::uint64_t zerosOfBlockPortable(const char* block) {
    return byteVectors::zeros<byteVectors::gatherMaskPortable>(block);
}

static inline std::uint64_t leadsOfBlockPortable(const char* first) {
    return byteVectors::leads<byteVectors::gatherMaskPortable>(first);
}

static inline std::uint64_t aboveLargestOfBlockPortable(const char* first) {
    return byteVectors::aboveLargestOf<byteVectors::gatherMaskPortable>(first);
}

// The look back from a stop: where items start, counted back, as the scan counts them. An item
// starts at a word's first byte and nowhere else: the scan vouches only for words of one item
// each. `starts` are the word starts of a stretch, bit i for its byte i.

// Of `starts`, the `count`-th counted back from the highest, 1 being the highest; there are at
// least `count`.
static inline int startCountedBack(std::uint64_t starts, int count) {
    for (int skipped = 1; skipped < count; ++skipped) {
        starts &= ~(std::uint64_t{1} << (63 - __builtin_clzll(starts)));
    }
    return 63 - __builtin_clzll(starts);
}

static inline int countStarts(std::uint64_t starts) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return __builtin_popcountll(starts);
#else
    // The baseline x86-64 has no instruction for this, and the compiler's stand-in is a call.
    std::uint64_t counts = starts - ((starts >> 1) & 0x5555555555555555U);
    counts = (counts & 0x3333333333333333U) + ((counts >> 2) & 0x3333333333333333U);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<int>(counts * 0x0101010101010101U >> 56);
#endif
}

// The start of the `count`-th item counted back from `at`, as itemStartBefore() (BlockClasses.h)
// says; back a block at a time while a whole block and the byte before it lie after `from`,
// then byte by byte.
static inline const char* lookBack(const char* from, const char* at, int count) {
    constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);
    while (at - from > blockBytes) {
        const char* const block = at - blockBytes;
        const std::uint64_t words = ~classifyBlock(block).space;
        const std::uint64_t wordBefore = formatRules::isSpaceByte(block[-1]) ? 0 : 1;
        const std::uint64_t starts = words & ~(words << 1 | wordBefore);
        const int found = countStarts(starts);
        if (found >= count) {
            return block + startCountedBack(starts, count);
        }
        count -= found;
        at = block;
    }
    for (const char* byte = at - 1; byte > from; --byte) {
        if (!formatRules::isSpaceByte(*byte) && formatRules::isSpaceByte(byte[-1]) &&
            --count == 0) {
            return byte;
        }
    }
    return nullptr;
}

} // namespace LCD_PANEL_SCAN_BUILD
