// The scan itself. It is compiled into each build of the scan, for the processor that build
// is for, and so its functions are of internal linkage.
//
// The invariant that makes the scan safe: between the point where the byte-level reader's
// state is exact (`syncedAt`) and the point where the scan stops lie only whole items, each of
// which the byte-level reader would read without stopping: a number word is an optional sign
// at its start and 1 to 10 digits within the signed 32-bit range, a name is any word. Such
// items only overwrite one another, so reading the last record or two before the stop leaves
// the reader exactly where reading all of them would. A word the scan cannot vouch for is
// never guessed at: the scan stops at its start, and the byte-level reader reads it.
//
// How a block becomes items: its bytes are classified once into bitmaps (BlockClasses); word
// starts follow from the whitespace bitmap and one bit carried from the block before; which
// item each word is follows from a count of word starts, modulo five; the name starts are
// every fifth word start, and a carry-propagating add over the word bitmap marks the names'
// bytes and the whitespace after each name. What is left of the words are numbers, checked
// with a few masks.
#pragma once

#include "RecordScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__BMI2__)
#include <immintrin.h>
#endif

namespace scanCore {

inline constexpr int itemsPerRecord = 5;
inline constexpr int nameItem = 4;
inline constexpr std::uint64_t allBits = ~std::uint64_t{0};
inline constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t everyByte = 0x0101010101010101U;
inline constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);

static inline std::uint64_t bitsBelow(std::ptrdiff_t count) {
    return count >= 64 ? allBits : (std::uint64_t{1} << count) - 1;
}

static inline int highestBit(std::uint64_t bits) {
    return 63 - std::countl_zero(bits);
}

// The set bits of each byte, in that byte.
static inline std::uint64_t bitsPerByte(std::uint64_t bits) {
    std::uint64_t counts = bits - ((bits >> 1) & 0x5555555555555555U);
    counts = (counts & 0x3333333333333333U) + ((counts >> 2) & 0x3333333333333333U);
    return (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FU;
}

// Enough for an item (up to 4) plus the word starts of a block (up to 64).
inline constexpr auto moduloFive = [] {
    std::array<std::uint8_t, 4 + 64 + 1> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint8_t>(i % itemsPerRecord);
    }
    return table;
}();

#if defined(__BMI2__)
// The word starts that begin names, with `item` due at the first of them: every fifth word
// start from the one that is item 4, picked out with one instruction.
static inline std::uint64_t nameStarts(std::uint64_t wordStarts, int item) {
    constexpr std::uint64_t everyFifth = 0x1084210842108421U; // bits 0, 5, 10, ..., 60
    return _pdep_u64(everyFifth << (nameItem - item), wordStarts);
}
#else
// nameBitsInByte[item][b]: of the word starts in the byte b, those that start names when
// `item` is due at the first of them.
inline constexpr auto nameBitsInByte = [] {
    std::array<std::array<std::uint8_t, 256>, itemsPerRecord> table{};
    for (int first = 0; first < itemsPerRecord; ++first) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            int item = first;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (((byte >> bit) & 1U) != 0) {
                    table[first][byte] |= (item == nameItem ? 1U : 0U) << bit;
                    item = (item + 1) % itemsPerRecord;
                }
            }
        }
    }
    return table;
}();

// The word starts that begin names, with `item` due at the first of them: every fifth word
// start from the one that is item 4. The word starts are counted byte by byte and summed
// across the bytes, so each byte knows which item its first word start is, and a table gives
// its names; no byte waits for the one before it.
static inline std::uint64_t nameStarts(std::uint64_t wordStarts, int item) {
    const std::uint64_t before = bitsPerByte(wordStarts) * everyByte << 8; // in the bytes below
    std::uint64_t names = 0;
#pragma GCC unroll 8
    for (int byte = 0; byte < 8; ++byte) {
        const std::size_t due =
            moduloFive[static_cast<std::size_t>(item) + ((before >> (8 * byte)) & 0xFFU)];
        names |= std::uint64_t{nameBitsInByte[due][(wordStarts >> (8 * byte)) & 0xFFU]}
                 << (8 * byte);
    }
    return names;
}
#endif

// How many word starts a block has.
static inline int countWords(std::uint64_t wordStarts) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return std::popcount(wordStarts);
#else
    // The baseline x86-64 has no instruction for this, and the compiler's stand-in is a call.
    return static_cast<int>(bitsPerByte(wordStarts) * everyByte >> 56);
#endif
}

// Within the digits of numbers: where a run reaches its tenth digit, and where it goes past.
struct longRuns {
    std::uint64_t tenth;
    std::uint64_t beyond;
};

// Each step doubles the length of the runs it has found within the block; the run that starts
// the block is measured apart, with `elevenFrom`, which marks where it has its eleventh digit
// or later when the digits that end the block before are counted in.
static inline longRuns longDigitRuns(std::uint64_t digits, std::uint64_t elevenFrom) {
    const std::uint64_t two = digits & (digits << 1);
    const std::uint64_t four = two & (two << 2);
    const std::uint64_t eight = four & (four << 4);
    const std::uint64_t tenInside = eight & (two << 8);
    const std::uint64_t leading = digits & ~(digits + 1); // the run of ones at bit 0
    const std::uint64_t tenOrMore = tenInside | (leading & (elevenFrom >> 1 | topBit));
    const std::uint64_t elevenOrMore = (tenInside & tenInside << 1) | (leading & elevenFrom);
    return {tenOrMore & ~elevenOrMore, elevenOrMore};
}

// What the next block's `elevenFrom` is after a block whose digits are `digits`.
static inline std::uint64_t elevenFromAfter(std::uint64_t digits) {
    // The digits that end the block, up to 63: one bit set below them spares the compiler a
    // branch for a block of digits alone, and past ten the count no longer matters.
    const int run = std::countl_zero(~digits | 1U);
    return allBits << (10 - std::min(run, 10));
}

// Eight bytes as a number whose order is that of the text: the first byte the highest.
static inline std::uint64_t textOrder(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// Whether the ten digits that end at `last` are too large for 32 bits: 2^31 or more, or more
// than 2^31 after "-". Compared as text: the first eight digits decide unless they are
// "21474836", which is rare enough to take a branch for.
static inline bool tenDigitsTooLarge(const char* last) {
    const char* first = last - 9;
    const std::uint64_t high = textOrder(first);
    const std::uint64_t limit = textOrder("21474836");
    if (high != limit) [[likely]] {
        return high > limit;
    }
    const int low = (first[8] - '0') * 10 + (first[9] - '0');
    return low > 48 || (low == 48 && first[-1] != '-');
}

// Of the numbers whose tenth digit is marked in `tenth`, those that do not fit. Those that
// start with "0" or "1" fit, which spares most of them the comparison. `fromTwo` marks the
// digits "2" to "9" nine bytes before each byte, those of the block before included.
static inline std::uint64_t numbersTooLarge(const char* block, std::uint64_t tenth,
                                            std::uint64_t fromTwo) {
    std::uint64_t suspects = tenth & fromTwo;
    std::uint64_t tooLarge = 0;
    for (; suspects != 0; suspects &= suspects - 1) {
        const int bit = std::countr_zero(suspects);
        tooLarge |= std::uint64_t{tenDigitsTooLarge(block + bit)} << bit;
    }
    return tooLarge;
}

// What one block holds, in bitmaps.
struct blockItems {
    std::uint64_t words;      // bytes of words: all that is not whitespace
    std::uint64_t wordStarts; // the first byte of each word
    int wordCount;
    std::uint64_t nameEnds; // the whitespace byte after each name
    bool nameGoesOn;        // the block ends inside a name
    std::uint64_t digits;   // the digits of numbers
    std::uint64_t signs;    // the signs that start numbers
    // Bytes that make a number one the scan cannot vouch for; bit 0 also where the block
    // before ended in a sign without its digit.
    std::uint64_t trouble;
};

// Names are marked by adding each name's first bit to the word bitmap: the carry runs
// through the name's bytes, clearing them, and lands on the whitespace after it. A name that
// ends the block carries out, and into the next block. A name carried in from the block
// before is bit 0 of `inName`, which no name start of this block can share: byte 0 starts a
// word only when the byte before is whitespace.
static inline void markNames(blockItems* items, std::uint64_t names, std::uint64_t inName,
                             std::uint64_t* nameBytes) {
    std::uint64_t sum = 0;
    items->nameGoesOn = __builtin_add_overflow(items->words, names | inName, &sum);
    *nameBytes = items->words & ~sum;
    items->nameEnds = sum & ~items->words;
}

static inline blockItems examineBlock(const recordScan* scan) {
    const blockClasses& classes = scan->classes;
    blockItems items{};
    items.words = ~classes.space;
    items.wordStarts = items.words & ~(items.words << 1 | scan->inWord);
    items.wordCount = countWords(items.wordStarts);
    const std::uint64_t names = nameStarts(items.wordStarts, scan->item);
    std::uint64_t nameBytes = 0;
    markNames(&items, names, scan->inName, &nameBytes);
    const std::uint64_t numberBytes = items.words & ~nameBytes;
    items.digits = classes.digit & numberBytes;
    items.signs = classes.sign & items.wordStarts & ~names;
    // A sign's digit must follow it; for a sign in the last byte, in the next block.
    const std::uint64_t loneSigns = items.signs & ~(items.digits >> 1) & ~topBit;
    const std::uint64_t signWithoutDigit = scan->signDue & ~items.digits & 1U;
    const longRuns runs = longDigitRuns(items.digits, scan->elevenFrom);
    items.trouble =
        (numberBytes & ~items.digits & ~items.signs) | loneSigns | signWithoutDigit | runs.beyond |
        numbersTooLarge(scan->block, runs.tenth, classes.fromTwo << 9 | scan->fromTwoBefore >> 55);
    return items;
}

static inline void noteNameEnds(recordScan* scan, std::uint64_t nameEnds) {
    if (nameEnds != 0) {
        scan->endsBlockBefore = scan->endsBlock;
        scan->endsBefore = scan->ends;
        scan->endsBlock = scan->block;
        scan->ends = nameEnds;
    }
}

// The whitespace after the name before the last, or null if the scan has seen fewer than two.
static inline const char* nameEndBefore(const recordScan* scan) {
    const std::uint64_t others = scan->ends & ~(std::uint64_t{1} << highestBit(scan->ends | 1U));
    if (others != 0) {
        return scan->endsBlock + highestBit(others);
    }
    return scan->endsBefore != 0 ? scan->endsBlockBefore + highestBit(scan->endsBefore) : nullptr;
}

static inline const char* lastWordStart(const recordScan* scan) {
    return scan->startsBlock + highestBit(scan->starts);
}

// What the next block needs of this one.
static inline void carryOver(recordScan* scan, const blockItems* items) {
    scan->item = moduloFive[static_cast<std::size_t>(scan->item) +
                            static_cast<std::size_t>(items->wordCount)];
    scan->fromTwoBefore = scan->classes.fromTwo;
    scan->inWord = items->words >> 63;
    scan->inName = items->nameGoesOn ? 1 : 0;
    scan->signDue = items->signs >> 63;
    scan->elevenFrom = elevenFromAfter(items->digits);
    if (items->wordStarts != 0) {
        scan->startsBlock = scan->block;
        scan->starts = items->wordStarts;
    }
}

// The record before the last one starts at the whitespace after the name before the last;
// from there the byte-level reader reads every item that is due, at most nine words.
static inline scanStop stopAt(const recordScan* scan, const char* at, bool rejected) {
    const char* const recordBefore = nameEndBefore(scan);
    if (recordBefore != nullptr) {
        return {recordBefore, 0, at, rejected};
    }
    return {scan->syncedAt, scan->syncedItem, at, rejected};
}

// A word that runs to the last byte may go on beyond it: the byte-level reader reads it from
// its start.
static inline scanStop stopAtTheEnd(const recordScan* scan) {
    return stopAt(scan, scan->inWord != 0 ? lastWordStart(scan) : scan->block, false);
}

static inline scanStop rejectIn(recordScan* scan, const blockItems* items) {
    if ((scan->signDue & ~items->digits & 1U) != 0) {
        return stopAt(scan, scan->block - 1, true); // the sign is its word's first byte
    }
    const int first = std::countr_zero(items->trouble);
    const std::uint64_t startsBefore = items->wordStarts & bitsBelow(first + 1);
    if (startsBefore == 0) {
        return stopAt(scan, lastWordStart(scan), true);
    }
    const int start = highestBit(startsBefore);
    noteNameEnds(scan, items->nameEnds & bitsBelow(start));
    return stopAt(scan, scan->block + start, true);
}

static inline void setUp(recordScan* scan, const char* at, int item) {
    scan->item = item;
    scan->inWord = 0;
    scan->inName = 0;
    scan->signDue = 0;
    scan->elevenFrom = elevenFromAfter(0);
    scan->fromTwoBefore = 0;
    scan->startsBlock = nullptr;
    scan->starts = 0;
    scan->endsBlock = nullptr;
    scan->ends = 0;
    scan->endsBlockBefore = nullptr;
    scan->endsBefore = 0;
    scan->syncedAt = at;
    scan->syncedItem = item;
}

// A block of whitespace alone, or one wholly inside a name, holds nothing to check: it only
// ends what the block before left open.
static inline bool passesQuickly(recordScan* scan) {
    if (scan->classes.space == allBits && scan->signDue == 0) {
        scan->inWord = 0;
        scan->inName = 0;
        scan->elevenFrom = elevenFromAfter(0);
        return true;
    }
    return scan->classes.space == 0 && scan->inName != 0;
}

static inline scanStop scanBlocks(recordScan* scan) {
    for (;;) {
        if (passesQuickly(scan)) {
            scan->block += blockBytes;
            if (scan->end - scan->block < blockBytes) {
                return stopAtTheEnd(scan);
            }
            scan->classes = classifyBlock(scan->block);
            continue;
        }
        const blockItems items = examineBlock(scan);
        if (items.trouble != 0) {
            return rejectIn(scan, &items);
        }
        noteNameEnds(scan, items.nameEnds);
        carryOver(scan, &items);
        scan->block += blockBytes;
        if (scan->end - scan->block < blockBytes) {
            return stopAtTheEnd(scan);
        }
        scan->classes = classifyBlock(scan->block);
    }
}

// A copy of the state of its own, so that the compiler can keep it in registers from block to
// block rather than store it through the pointer each time.
static inline scanStop scanItems(recordScan* scan) {
    recordScan local = *scan;
    const scanStop stop = scanBlocks(&local);
    *scan = local;
    return stop;
}

} // namespace scanCore
