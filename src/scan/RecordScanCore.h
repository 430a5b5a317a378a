// The scan itself. It is compiled into each build of the scan, for the processor that build
// is for, inside the build's namespace (LCD_PANEL_SCAN_BUILD, as for BlockClassifiers.h), and
// its functions are of internal linkage; it calls no inline function of the standard library,
// whose one copy the linker keeps could hold another build's instructions.
//
// The invariant that makes the scan safe: between the point where the byte-level reader's
// state is exact (`syncedAt`) and the point where the scan stops lie only whole items, each of
// which the byte-level reader would read without stopping: a number is an optional sign at its
// start and digits, at most ten of them after the leading zeros, within the signed 32-bit
// range; a name is the rest of a word. Such items only overwrite one another, so reading the
// five items before the stop, which hold each item once, leaves the reader exactly where
// reading all of them would. An item the scan cannot vouch for is never guessed at: the scan
// stops at its start, and the byte-level reader reads it.
//
// How a block becomes items: its bytes are classified once into two bitmaps, whitespace and
// digits (BlockClasses); word starts follow from the whitespace and one bit carried from the
// block before; which item each word is follows from a count of word starts, modulo five; the
// name starts are every fifth word start, and a carry-propagating add over the word bitmap
// marks the names' bytes and the whitespace after each name. What is left of the words are
// numbers, and a number word that holds anything but a sign at its start and digits (a sign
// or a letter glued to its digits, "80+120", "1guest") is trouble: the byte-level reader reads
// it, so that an item never starts inside a word the scan vouches for. Only what the next block
// needs is carried; where the items of the last records lie is worked out only at a stop, by
// walking back from it.
#pragma once

#include "BlockClassifiers.h"
#include "RecordScan.h"

#include <bit>
#include <cstring>

#if defined(__BMI2__)
#include <immintrin.h>
#endif

namespace LCD_PANEL_SCAN_BUILD {

using formatRules::itemsPerRecord;
using formatRules::nameItem;
static constexpr std::uint64_t allBits = ~std::uint64_t{0};
static constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
static constexpr std::uint64_t everyByte = 0x0101010101010101U;
static constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);

static inline std::uint64_t bitsBelow(std::ptrdiff_t count) {
    return count >= 64 ? allBits : (std::uint64_t{1} << count) - 1;
}

// The bit counts, as the compiler's own operations rather than the standard library's inline
// functions. Each asks for bits that are not 0.
static inline int lowestBit(std::uint64_t bits) {
    return __builtin_ctzll(bits);
}

static inline int leadingZeros(std::uint64_t bits) {
    return __builtin_clzll(bits);
}

static inline int highestBit(std::uint64_t bits) {
    return 63 - leadingZeros(bits);
}

// The set bits of each byte, in that byte.
static inline std::uint64_t bitsPerByte(std::uint64_t bits) {
    std::uint64_t counts = bits - ((bits >> 1) & 0x5555555555555555U);
    counts = (counts & 0x3333333333333333U) + ((counts >> 2) & 0x3333333333333333U);
    return (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FU;
}

// Enough for an item (up to 4) plus the word starts of a block (up to 64).
struct itemTable {
    std::uint8_t at[4 + 64 + 1];
};

static constexpr itemTable makeModuloFive() {
    itemTable table{};
    for (std::size_t i = 0; i < sizeof table.at; ++i) {
        table.at[i] = static_cast<std::uint8_t>(i % itemsPerRecord);
    }
    return table;
}

static constexpr itemTable moduloFive = makeModuloFive();

static inline int itemAfter(int item, int words) {
    return moduloFive.at[static_cast<std::size_t>(item) + static_cast<std::size_t>(words)];
}

#if defined(__BMI2__)
// everyFifthFrom.at[item]: which of the block's word starts, counted from its first, are names
// when `item` is due at the first.
struct depositTable {
    std::uint64_t at[itemsPerRecord];
};

static constexpr depositTable makeEveryFifthFrom() {
    std::uint64_t everyFifth = 0; // bits 0, 5, 10, ..., 60
    for (int bit = 0; bit < 64; bit += itemsPerRecord) {
        everyFifth |= std::uint64_t{1} << bit;
    }
    depositTable table{};
    for (int item = 0; item < itemsPerRecord; ++item) {
        table.at[item] = everyFifth << (nameItem - item);
    }
    return table;
}

static constexpr depositTable everyFifthFrom = makeEveryFifthFrom();

// The word starts that begin names, with `item` due at the first of them: every fifth word
// start from the one that is item 4, picked out with one instruction.
static inline std::uint64_t nameStarts(std::uint64_t wordStarts, int item) {
    return _pdep_u64(everyFifthFrom.at[item], wordStarts);
}
#else
// The word starts before a byte are counted in a byte of their own, and a table has a row for
// each count and the item due at the block's first word start. With SSE2 the row is the count
// itself, 0 to 56, from a block of rows for each item (61 rows, 15 KB): the item then needs no
// operation on the path from a block's bytes to its names, which the loop waits on, and the
// counts need no fold; with the fold and the item added in, the portable build on x86-64 ran
// 5 to 9 % slower on every shape of records (docs/performance.md). Elsewhere the item is added
// to each count and the sum folded to 0 to 18 first, which keeps the table under 5 KB for the
// small caches of ARM's smaller cores: since 16 leaves 1 over when divided by 5, a count keeps
// its item when its high four bits are added to its low four, and a count of up to 63 becomes
// at most 3 + 15.
#if defined(__SSE2__)
static constexpr int countRows = itemsPerRecord - 1 + 56 + 1;
#else
static constexpr int countRows = 19;

static_assert(16 % itemsPerRecord == 1,
              "a count's high four bits keep their item when added to its low four");

static inline std::uint64_t foldCounts(std::uint64_t counts) {
    constexpr std::uint64_t lowHalves = 0x0F0F0F0F0F0F0F0FU;
    return ((counts >> 4) & lowHalves) + (counts & lowHalves);
}
#endif

// nameBitsAfter.at[256 * f + b]: of the word starts in the byte b, those that start names when
// item f % 5 is due at the first of them; the index is a pair of bytes, the count high.
struct nameBitsTable {
    std::uint8_t at[countRows * 256];
};

static constexpr nameBitsTable makeNameBitsAfter() {
    nameBitsTable table{};
    for (int first = 0; first < countRows; ++first) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            int item = first % itemsPerRecord;
            std::uint8_t& names = table.at[256 * first + byte];
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (((byte >> bit) & 1U) != 0) {
                    names = static_cast<std::uint8_t>(names | (item == nameItem ? 1U : 0U) << bit);
                    item = (item + 1) % itemsPerRecord;
                }
            }
        }
    }
    return table;
}

static constexpr nameBitsTable nameBitsAfter = makeNameBitsAfter();

// The index of byte `byte` in nameBitsAfter: the byte of `wordStarts` with the byte of `due`
// above it. SSE2 interleaves all eight pairs in one instruction; elsewhere the general
// registers take each byte out on its own, which the static model of ARM's processors finds
// cheaper than NEON's interleave and its lane moves.
#if defined(__SSE2__)
using bytePairs = std::uint16_t __attribute__((vector_size(16)));

static inline bytePairs pairBytes(std::uint64_t low, std::uint64_t high) {
    return __builtin_bit_cast(bytePairs,
                              _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(low)),
                                                _mm_cvtsi64_si128(static_cast<long long>(high))));
}
#endif

// The word starts that begin names, with `item` due at the first of them: every fifth word
// start from the one that is item 4. The word starts are counted byte by byte and summed
// across the bytes, so that each byte knows which item its first word start is, and a table
// gives its names; no byte waits for the one before it.
static inline std::uint64_t nameStarts(std::uint64_t wordStarts, int item) {
    // Byte i holds the word starts of the bytes below it (and, where the counts are folded, the
    // item besides); the top byte's own count goes out of the word, unneeded. At most 4 + 56: no
    // byte carries.
#if defined(__SSE2__)
    const std::uint64_t due = bitsPerByte(wordStarts) * (everyByte << 8);
    const bytePairs index = pairBytes(wordStarts, due);
    const std::uint8_t* const rows = nameBitsAfter.at + 256 * item;
#else
    const std::uint64_t due =
        foldCounts((bitsPerByte(wordStarts) << 8 | static_cast<std::uint64_t>(item)) * everyByte);
    const std::uint8_t* const rows = nameBitsAfter.at;
#endif
    std::uint64_t names = 0;
#pragma GCC unroll 8
    for (int byte = 0; byte < 8; ++byte) {
#if defined(__SSE2__)
        const unsigned at = index[byte];
#else
        const auto at = static_cast<unsigned>(((due >> (8 * byte)) & 0xFFU) << 8 |
                                              ((wordStarts >> (8 * byte)) & 0xFFU));
#endif
        names |= std::uint64_t{rows[at]} << (8 * byte);
    }
    return names;
}
#endif

// How many word starts a block has.
static inline int countWords(std::uint64_t wordStarts) {
#if defined(__POPCNT__) || !defined(__x86_64__)
    return __builtin_popcountll(wordStarts);
#else
    // The baseline x86-64 has no instruction for this, and the compiler's stand-in is a call.
    return static_cast<int>(bitsPerByte(wordStarts) * everyByte >> 56);
#endif
}

static_assert(formatRules::limitDigitCount == 10 && formatRules::prefixDigitCount == 8,
              "the scan measures runs of ten digits and compares eight as a word");

// Within the digits of numbers: where a run reaches its tenth digit, and where it goes past.
struct longRuns {
    std::uint64_t tenth;
    std::uint64_t beyond;
};

// How many digits end the block before, `before` being its digits: up to 63, which is as good
// as any count past ten. One bit set below them spares the compiler a branch for a block of
// digits alone.
static inline int digitsEndingBefore(std::uint64_t before) {
    return leadingZeros(~before | 1U);
}

// Each step doubles the length of the runs it has found within the block. The run that starts
// the block goes on from the `carried` digits that end the block before: its tenth digit is
// byte 9 - carried, and its eleventh and later from byte 10 - carried on, each shift giving
// nothing once the carried digits are ten or more.
static inline longRuns longDigitRuns(std::uint64_t digits, int carried) {
    const std::uint64_t two = digits & (digits << 1);
    const std::uint64_t four = two & (two << 2);
    const std::uint64_t eight = four & (four << 4);
    const std::uint64_t tenInside = eight & (two << 8);
    const std::uint64_t leading = digits & ~(digits + 1); // the run of ones at bit 0
    const std::uint64_t tenOrMore = tenInside | (leading & (std::uint64_t{0x200} >> carried));
    const std::uint64_t elevenOrMore =
        (tenInside & tenInside << 1) | (leading & ~(std::uint64_t{0x3FF} >> carried));
    return {tenOrMore & ~elevenOrMore, elevenOrMore};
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

// Eight digits as textOrder takes them.
consteval std::uint64_t textOrderOf(const char* digits) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word = word << 8 | static_cast<unsigned char>(digits[i]);
    }
    return word;
}

// Of the ten digits from `first` on, whose first eight are the limits' prefix, whether the last
// two make the number too large: above the most negative's, or equal to them without a "-".
[[gnu::always_inline]] static constexpr bool lastTwoTooLarge(const char* first) {
    constexpr auto mostNegative = static_cast<int>(formatRules::mostNegativeLastTwo);
    const int low = (first[8] - '0') * 10 + (first[9] - '0');
    return low > mostNegative || (low == mostNegative && first[-1] != formatRules::minusSign);
}

// Whether the ten digits that end at `last` are too large for 32 bits: 2^31 or more, or more
// than 2^31 after "-". Compared as text: the first eight digits decide unless they are the
// limits' prefix, "21474836", which is rare enough to take a branch for.
static inline std::uint64_t tenDigitsTooLarge(const char* last) {
    const char* first = last - 9;
    const std::uint64_t high = textOrder(first);
    constexpr std::uint64_t limit = textOrderOf(formatRules::largestDigits);
    if (high != limit) [[likely]] {
        return high > limit ? 1 : 0;
    }
    return lastTwoTooLarge(first) ? 1 : 0;
}

// The last two digits against the limits, for every number with the prefix, after a minus, a
// plus and neither.
consteval bool lastTwoHold() {
    constexpr char befores[] = {formatRules::minusSign, formatRules::plusSign, ' '};
    for (const char before : befores) {
        for (int lastTwo = 0; lastTwo < 100; ++lastTwo) {
            char text[1 + formatRules::limitDigitCount] = {before};
            for (int i = 0; i < formatRules::prefixDigitCount; ++i) {
                text[1 + i] = formatRules::largestDigits[i];
            }
            text[1 + formatRules::prefixDigitCount] = static_cast<char>('0' + lastTwo / 10);
            text[2 + formatRules::prefixDigitCount] = static_cast<char>('0' + lastTwo % 10);
            const std::uint64_t magnitude =
                formatRules::largestValue / 100 * 100 + static_cast<std::uint64_t>(lastTwo);
            const std::uint64_t largest =
                formatRules::largestMagnitude(before == formatRules::minusSign);
            if (lastTwoTooLarge(text + 1) != (magnitude > largest)) {
                return false;
            }
        }
    }
    return true;
}

static_assert(lastTwoHold());

// Of the numbers whose tenth digit is marked in `tenth`, those that do not fit. The digits
// before the tenth, and the sign, may lie in the block before; they are in the buffer all the
// same, since every word the scan looks at starts after the point where it began.
[[gnu::always_inline]] static inline std::uint64_t compareEach(const char* block,
                                                               std::uint64_t tenth) {
    std::uint64_t tooLarge = 0;
    for (; tenth != 0; tenth &= tenth - 1) {
        const int bit = lowestBit(tenth);
        tooLarge |= tenDigitsTooLarge(block + bit) << bit;
    }
    return tooLarge;
}

// Whether a block's numbers of ten may be compared with 2147483647 all at once, in vectors: in
// the AVX2 and the SSE2 builds. Under SSE2 it takes four rounds of ten loads a block, which once
// gained little; with the name table's rows picked by the item, the mix of seven gains 11 % and
// the limits 28 % (docs/performance.md). NEON is left comparing each number on its own, as it
// was measured. The loop that holds the comparison of a whole block runs only where the leads of
// many numbers pass (`comparesWhole`, numbers at the limits, the mix): its call costs a file of
// ten-digit numbers 5 % even where it is never taken.
#if defined(__AVX2__) || defined(__SSE2__)
static constexpr bool comparesWholeBlocks = true;
#else
static constexpr bool comparesWholeBlocks = false;
#endif

// Most numbers of ten are settled by their first three digits (leadsOfBlock): only where some
// begin with 214 or more are they compared in full, so that the branch to the comparison is
// seldom taken in a file of ten-digit numbers. Where the whole block is compared at once
// (aboveLargestOfBlock), what passes is too large or is -2147483648, which only the comparison
// that knows the sign tells apart: so the loop over the numbers is seldom entered, in a file of
// numbers at the limits too, where each number would take it. That loop compares every block
// that reaches it, without a branch on its leads: it runs where numbers at the limits come in
// one block in four or more, in the mix of seven at random, where such a branch went wrong
// about as often as not and its call made the loop's registers go to memory and back. The
// first digit lies nine bytes before the tenth, so both take the bytes from nine before the
// block on, which only the first block of a scan may not have (`nearStart`): it compares each
// number on its own. Where the scan `counts` (its sampled blocks, RecordScan.h), the numbers
// whose leads pass are counted (`leadsPassed`), for the choice of `whole`; the comparison of
// whole blocks, exact by itself, judges the leads for that count alone, and not after it (the
// mix of seven 2.15 to 2.0 x `wc -l`).
template <bool whole = comparesWholeBlocks, bool counts = true>
[[gnu::always_inline]] static inline std::uint64_t
numbersTooLarge(recordScan* scan, std::uint64_t tenth, bool nearStart) {
    if (nearStart) {
        return compareEach(scan->block, tenth);
    }
    const char* const first = scan->block - 9;
    if (!whole) {
        std::uint64_t tooLarge = 0;
        for (std::uint64_t each = tenth & leadsOfBlock(first); each != 0; each &= each - 1) {
            const int bit = lowestBit(each);
            tooLarge |= tenDigitsTooLarge(scan->block + bit) << bit;
            if constexpr (counts) {
                ++scan->leadsPassed;
            }
        }
        return tooLarge;
    }
    if constexpr (counts) {
        scan->leadsPassed += static_cast<std::uint64_t>(countWords(tenth & leadsOfBlock(first)));
    }
    return compareEach(scan->block, tenth & aboveLargestOfBlock(first));
}

// The words and items of one block, in bitmaps.
struct blockWords {
    std::uint64_t words;      // bytes of words: all that is not whitespace
    std::uint64_t wordStarts; // the first byte of each word, each an item's
    std::uint64_t nameStarts; // the first byte of each name
    std::uint64_t nameBytes;  // the bytes of names, a name carried in from the block before too
    std::uint64_t numbers;    // the bytes of the items that are numbers
    bool nameGoesOn;          // the block ends inside a name
};

// Names are marked by adding each name's first bit to the word bitmap: the carry runs
// through the name's bytes, clearing them, and lands on the whitespace after it. A name that
// ends the block carries out, and into the next block. A name carried in from the block
// before is bit 0 of `inName`, which no name start of this block can share: byte 0 starts a
// word only when the byte before is whitespace. What the add leaves of the words are the
// numbers, and the carry out is whether a name goes on.
[[gnu::always_inline]] static inline blockWords wordsOf(const recordScan* scan) {
    blockWords found{};
    found.words = ~scan->classes.space;
    found.wordStarts = found.words & ~(found.words << 1 | scan->inWord);
    found.nameStarts = nameStarts(found.wordStarts, scan->item);
    std::uint64_t sum = 0;
    found.nameGoesOn = __builtin_add_overflow(found.words, found.nameStarts | scan->inName, &sum);
    found.numbers = found.words & sum;
    found.nameBytes = found.words & ~sum;
    return found;
}

// The numbers of a block are checked in two parts, each only where the block may need it: the
// bytes that are not digits (a sign, or a byte that makes the word no number), with a sign
// from the block before that waits for its digit; and the runs of digits that may reach ten,
// a run of eight or more, or one that goes on from three or more at the end of the block
// before. Most blocks need neither; a file of signed numbers needs the first in every block,
// and one of ten-digit numbers the second, and each branch then goes the same way every time.

// Whether the block's bytes that are not digits, or the sign before it, need looking at.
static inline bool mayHoldSigns(const recordScan* scan, std::uint64_t notDigits) {
    return (notDigits | scan->signDue) != 0;
}

// Where a number breaks the rules for signs: a sign only at an item's start and followed by a
// digit, in the next block for a sign in the last byte, and no byte but digits after it. Bit
// 0 is set where the block before ended in a sign without its digit. The scan's `signDue`
// becomes 1 if the block ends in a sign whose digit is due in the next; a block that is not
// checked has none, and leaves it 0.
[[gnu::always_inline]] static inline std::uint64_t
signTrouble(recordScan* scan, const blockWords* found, std::uint64_t digits) {
    const std::uint64_t numbers = found->numbers;
    const std::uint64_t signs = signsOfBlock(scan->block) & found->wordStarts & numbers;
    const std::uint64_t loneSigns = signs & ~(digits >> 1) & ~topBit;
    const std::uint64_t signWithoutDigit = scan->signDue & ~digits & 1U;
    scan->signDue = signs >> 63;
    return (numbers & ~digits & ~signs) | loneSigns | signWithoutDigit;
}

// Whether a run of digits may reach ten in the block.
static inline bool mayRunLong(const recordScan* scan, std::uint64_t digits) {
    const std::uint64_t two = digits & digits << 1;
    const std::uint64_t four = two & two << 2;
    const std::uint64_t eight = four & four << 4;
    const std::uint64_t threeBefore = (scan->digitsBefore >> 61) == 7 ? 1 : 0;
    return (eight | (threeBefore & digits)) != 0;
}

// Leading zeros do not count towards a number's ten digits. The runs are first measured with
// them, which costs nothing where there are none; only where a run goes past ten digits (in
// every block, in a file of numbers zero-padded to a fixed width) are the zeros looked at. A
// number has more than ten digits that count where its first digit that is not a zero has ten
// more after it: so where a run has gone past ten digits at a byte, the byte ten before it must
// be a zero. And a number of ten that count ends where its run has ten or more and the byte
// nine before is not a zero, its first digit that counts: there it is compared with the limits.
// The leading zeros of a number are those from its first digit on, since the sign check stops
// the scan at any other byte in a number; and a number whose digits start with a sign and
// zeros is compared as if it had none, which can only stop the scan ("-0002147483648" then goes
// to the byte-level reader, which reads it).
//
// The bytes nine and ten before the block's first lie in the block before, where a run goes on
// from it; that block is then one of this scan's, in the buffer. Where it took its zeros into
// account too (in a file of zero-padded numbers, every block), what it found is kept for this
// one (`nonzeroFor`), which then need not classify that block's bytes again.
static inline std::uint64_t nonzeroDigitsBefore(const recordScan* scan) {
    if (scan->nonzeroFor == scan->block) {
        return scan->nonzeroBefore;
    }
    return scan->digitsBefore & ~zerosOfBlock(scan->block - blockBytes);
}

template <bool whole = comparesWholeBlocks, bool counts = true>
[[gnu::always_inline]] static inline std::uint64_t
troubleBeyondLeadingZeros(recordScan* scan, std::uint64_t digits, longRuns runs, int carried,
                          bool nearStart) {
    const std::uint64_t nonzero = digits & ~zerosOfBlock(scan->block);
    const std::uint64_t before = carried > 0 ? nonzeroDigitsBefore(scan) : 0;
    scan->nonzeroBefore = nonzero;
    scan->nonzeroFor = scan->block + blockBytes;
    const std::uint64_t tooLong = runs.beyond & (nonzero << 10 | before >> 54);
    const std::uint64_t tenth = (runs.tenth | runs.beyond) & (nonzero << 9 | before >> 55);
    if (tenth == 0) {
        // Numbers padded to a fixed width mostly have fewer than ten digits that count: the
        // leads of such a block are not worth judging.
        return tooLong;
    }
    return tooLong | numbersTooLarge<whole, counts>(scan, tenth, nearStart);
}

// Where a run of digits breaks the rules: more than ten digits, or ten beyond the signed 32-bit
// range, leading zeros not counted.
template <bool whole = comparesWholeBlocks, bool counts = true>
[[gnu::always_inline]] static inline std::uint64_t
runTrouble(recordScan* scan, std::uint64_t digits, bool nearStart) {
    const int carried = digitsEndingBefore(scan->digitsBefore);
    const longRuns runs = longDigitRuns(digits, carried);
    if (runs.beyond == 0) {
        // A number of ten digits that begins with 0 fits, so leading zeros change nothing here.
        return numbersTooLarge<whole, counts>(scan, runs.tenth, nearStart);
    }
    return troubleBeyondLeadingZeros<whole, counts>(scan, digits, runs, carried, nearStart);
}

// The item due at the word start `start` of the block, `starts` being the block's word starts.
static inline int itemAt(const recordScan* scan, std::uint64_t starts, int start) {
    return itemAfter(scan->item, countWords(starts & bitsBelow(start)));
}

// The item of the last item that starts before the block.
static inline int itemBefore(const recordScan* scan) {
    return itemAfter(scan->item, itemsPerRecord - 1);
}

// The last item that starts before the block; it starts after `syncedAt`, which is whitespace.
static inline const char* lastItemStart(const recordScan* scan) {
    const char* const start = lookBack(scan->syncedAt, scan->block, 1);
    return start != nullptr ? start : scan->syncedAt;
}

// The byte-level reader catches up to `at`, where `item` is due, by reading the five items
// before it, which hold every item once; where fewer than five lie between the point where the
// scan began and `at`, it reads from that point. It reads up to `replayTo`; the bytes from
// there to `at` are whitespace.
static inline scanStop stopAt(const recordScan* scan, const char* replayTo, const char* at,
                              int item, stopKind kind, const char* fiveBack) {
    if (fiveBack != nullptr) {
        return {fiveBack, item, replayTo, at, kind, item, true};
    }
    return {scan->syncedAt, scan->syncedItem, replayTo, at, kind, item, false};
}

static inline scanStop stopAt(const recordScan* scan, const char* replayTo, const char* at,
                              int item, stopKind kind) {
    return stopAt(scan, replayTo, at, item, kind,
                  lookBack(scan->syncedAt, replayTo, itemsPerRecord));
}

static inline scanStop stopAt(const recordScan* scan, const char* at, int item, stopKind kind) {
    return stopAt(scan, at, at, item, kind);
}

// An item that runs to the last byte may go on beyond it: the byte-level reader reads it from
// its start.
static inline scanStop stopAtTheEnd(const recordScan* scan) {
    if (scan->inWord == 0) {
        return stopAt(scan, scan->block, scan->item, stopKind::end);
    }
    return stopAt(scan, lastItemStart(scan), itemBefore(scan), stopKind::end);
}

// The scan stops at the start of the word that holds the first trouble, which may be a word
// that began in a block before.
[[gnu::always_inline]] static inline scanStop
rejectIn(const recordScan* scan, const blockWords* found, std::uint64_t trouble) {
    const int first = lowestBit(trouble);
    const std::uint64_t startsBefore = found->wordStarts & bitsBelow(first + 1);
    if (startsBefore == 0) {
        return stopAt(scan, lastItemStart(scan), itemBefore(scan), stopKind::rejected);
    }
    const int start = highestBit(startsBefore);
    const char* const at = scan->block + start;
    const int item = itemAt(scan, found->wordStarts, start);
    // Five starts before the word's, after the point where the scan began, make a replay that
    // needs nothing before it; the bits below the scan's start in its first block are
    // whitespace. Those in the block are counted, and the rest looked for back from the block
    // only where they fall short. Where the fifth of them starts is left to be found (scanStop),
    // since the next stop mostly has five of its own, which makes this stop's replay needless.
    const int inBlock = countWords(found->wordStarts & bitsBelow(start));
    if (inBlock >= itemsPerRecord ||
        lookBack(scan->syncedAt, scan->block, itemsPerRecord - inBlock) != nullptr) {
        return {nullptr, item, at, at, stopKind::rejected, item, true};
    }
    return {scan->syncedAt, scan->syncedItem, at, at, stopKind::rejected, item, false};
}

// The start of a replay left to be found, for a caller that takes no hand-over.
static inline void findReplayStart(const recordScan* scan, scanStop* stop) {
    if (stop->replayFrom == nullptr) {
        stop->replayFrom = lookBack(scan->syncedAt, stop->replayTo, itemsPerRecord);
    }
}

// A run of whitespace this long, in whole blocks, makes the scan start afresh after it.
static constexpr std::ptrdiff_t longRun = 64 * blockBytes;

// Over blocks of whitespace alone, the state does not change: only the look back from a later
// stop would cross them again, and the byte-level reader after it. So where the run reaches
// the end, or is long, the reader catches up to the run's first byte and skips the rest, and
// after a long run the scan begins again where it ends. Returns whether the scan stops.
static inline bool crossSpaceRun(recordScan* scan, scanStop* stop) {
    // A resumed scan takes the bytes of its first block before the point where it began as
    // whitespace; the run begins at that point, not before.
    const char* const runStart = scan->block > scan->syncedAt ? scan->block : scan->syncedAt;
    do {
        scan->block += blockBytes;
        if (scan->end - scan->block < blockBytes) {
            *stop = stopAt(scan, runStart + 1, scan->block, scan->item, stopKind::end);
            return true;
        }
        scan->classes = classifyBlock(scan->block);
    } while (scan->classes.space == allBits);
    scan->inWord = 0;
    scan->inName = 0;
    scan->digitsBefore = 0;
    if (scan->block - runStart >= longRun) {
        *stop = stopAt(scan, runStart + 1, scan->block - 1, scan->item, stopKind::resynced);
        return true;
    }
    return false;
}

// What the next block needs of this one.
static inline void carryOver(recordScan* scan, const blockWords* found, std::uint64_t digits) {
    scan->item = itemAfter(scan->item, countWords(found->wordStarts));
    scan->inWord = found->words >> 63;
    scan->inName = found->nameGoesOn ? 1 : 0;
    scan->digitsBefore = digits;
}

static inline void setUp(recordScan* scan, const char* at, int item) {
    scan->item = item;
    scan->inWord = 0;
    scan->inName = 0;
    scan->signDue = 0;
    scan->digitsBefore = 0;
    scan->nonzeroFor = nullptr;
    scan->syncedAt = at;
    scan->syncedItem = item;
}

// The numbers' trouble in one block, each check only where the block may need it; and where
// the scan `counts`, the runs of blocks in a row that needed each check, for the policy.
template <bool counts, bool whole>
[[gnu::always_inline]] static inline std::uint64_t
checkWhereNeeded(recordScan* scan, const blockWords* found, std::uint64_t digits, bool nearStart) {
    std::uint64_t trouble = 0;
    if (mayHoldSigns(scan, found->numbers & ~digits)) [[unlikely]] {
        trouble |= signTrouble(scan, found, digits);
        if constexpr (counts) {
            const auto here = __builtin_bit_cast(std::uintptr_t, scan->block);
            scan->signRuns += here - scan->lastSignCheck > scanBlockSize ? 1U : 0U;
            scan->lastSignCheck = here;
        }
    }
    if (mayRunLong(scan, digits)) {
        trouble |= runTrouble<whole, counts>(scan, digits, nearStart);
        if constexpr (counts) {
            const auto here = __builtin_bit_cast(std::uintptr_t, scan->block);
            scan->runRuns += here - scan->lastRunCheck > scanBlockSize ? 1U : 0U;
            scan->lastRunCheck = here;
        }
    }
    return trouble;
}

// The same with both checks in every block; where the scan `counts`, only the leads that pass
// are counted, since the policy keeps every block checked once it is.
template <bool counts, bool whole>
[[gnu::always_inline]] static inline std::uint64_t
checkEvery(recordScan* scan, const blockWords* found, std::uint64_t digits, bool nearStart) {
    return signTrouble(scan, found, digits) | runTrouble<whole, counts>(scan, digits, nearStart);
}

// How a block's numbers are checked: both checks in every block, or each where the block may
// need it.
enum class checking : std::uint8_t { everyBlock, whereNeeded };

// One block; returns whether the scan stops, and where in `stop`. The scan `counts` in its
// sampled blocks.
template <checking how, bool counts, bool whole>
[[gnu::always_inline]] static inline bool scanBlock(recordScan* scan, scanStop* stop,
                                                    bool nearStart) {
    if (scan->classes.space == allBits && scan->signDue == 0) [[unlikely]] {
        if (crossSpaceRun(scan, stop)) {
            return true;
        }
        nearStart = false;
    }
    // The next block is classified before this one's words, a whole block's work before its
    // bytes are needed: the loop waits on the path from a block's loads through its word starts
    // to its names, and the further back in the loop's order the loads lie, the sooner the
    // processor starts them. Every shape of records read 4 to 9 % faster in the AVX2 build and
    // 8 to 14 % in the portable one, where that path is longer without pdep; a stop leaves the
    // block classified ahead unused, which trouble in one record in ten does not notice
    // (docs/performance.md).
    blockClasses next{};
    if (scan->end - scan->block >= 2 * blockBytes) {
        next = classifyBlock(scan->block + blockBytes);
    }
    const blockWords found = wordsOf(scan);
    const std::uint64_t digits = scan->classes.digit & found.numbers;
    const std::uint64_t trouble =
        how == checking::everyBlock
            ? checkEvery<counts, whole>(scan, &found, digits, nearStart)
            : checkWhereNeeded<counts, whole>(scan, &found, digits, nearStart);
    if (trouble != 0) [[unlikely]] {
        *stop = rejectIn(scan, &found, trouble);
        return true;
    }
    carryOver(scan, &found, digits);
    scan->block += blockBytes;
    if (scan->end - scan->block < blockBytes) {
        *stop = stopAtTheEnd(scan);
        return true;
    }
    scan->classes = next;
    return false;
}

// The first block may lie nearer than nine bytes to where the scan began; no other block does.
// The runs of checked blocks and the leads that pass are counted over the scan's first
// sampledBlocks (RecordScan.h), which the policy reads, and the blocks after them go without
// the counting's instructions.
template <bool checksEvery, bool whole>
[[gnu::always_inline]] static inline void scanBlocks(recordScan* scan, scanStop* stop) {
    constexpr checking how = checksEvery ? checking::everyBlock : checking::whereNeeded;
    if (scanBlock<how, true, whole>(scan, stop, scan->block - scan->syncedAt < 9)) {
        return;
    }
    while (scan->block < scan->sampleEnd) {
        if (scanBlock<how, true, whole>(scan, stop, false)) {
            return;
        }
    }
    while (!scanBlock<how, false, whole>(scan, stop, false)) {
    }
}

// The scan goes on from `at`, whitespace, with `item` due, as the byte-level reader left it; a
// block it has classified already is not classified again, the bytes before `at` taken as
// whitespace. `at` may lie before the block, after a resync. Returns false if fewer than 64
// bytes lie ahead.
static inline bool resumeAt(recordScan* scan, const char* at, int item) {
    if (static_cast<std::size_t>(at - scan->block) < scanBlockSize) {
        const std::uint64_t before = bitsBelow(at - scan->block);
        scan->classes.space |= before;
        scan->classes.digit &= ~before;
    } else {
        if (scan->end - at < blockBytes) {
            return false;
        }
        scan->block = at;
        scan->classes = classifyBlock(at);
    }
    setUp(scan, at, item);
    return true;
}

// A copy of the state of its own, so that the compiler can keep it in registers from block to
// block rather than store it through the pointer each time, across the hand-overs too; each way
// of checking in a function of its own, so that neither loop shares its registers with the
// other. After a hand-over the scan resumes on its copy, without leaving: left and entered
// again, its copy out and in waited at each hand-over for the stores of the last block's fields
// to leave, and resumed by resumeScan() in memory it waited again. The stop is written once,
// where it is returned, and read by its fields, for the same reason. (Before the loops started
// at 32-byte boundaries, the loop over hand-overs around the loop over blocks moved the latter
// and made signed numbers 2 to 3 % slower; the loops are level with the hand-overs outside now.)
template <bool checksEvery, bool whole>
[[gnu::noinline]] static scanStop scanItemsWith(recordScan* scan, const troubleHandOver* handOver) {
    recordScan local = *scan;
    scanStop stop;
    for (;;) {
        scanBlocks<checksEvery, whole>(&local, &stop);
        if (handOver == nullptr || stop.kind != stopKind::rejected) {
            break;
        }
        const resumePoint next = handOver->readRejected(handOver->reader, &stop);
        if (next.at == nullptr || !resumeAt(&local, next.at, next.item)) {
            break;
        }
    }
    if (handOver == nullptr) {
        findReplayStart(&local, &stop);
    }
    *scan = local;
    return stop;
}

template <bool checksEvery>
static inline scanStop scanWholeOrNot(recordScan* scan, const troubleHandOver* handOver) {
    if constexpr (comparesWholeBlocks) {
        if (scan->comparesWhole) {
            return scanItemsWith<checksEvery, true>(scan, handOver);
        }
    }
    return scanItemsWith<checksEvery, false>(scan, handOver);
}

static inline scanStop scanOn(recordScan* scan, const troubleHandOver* handOver) {
    return scan->checksEvery ? scanWholeOrNot<true>(scan, handOver)
                             : scanWholeOrNot<false>(scan, handOver);
}

// The classifiers as this build compiles them, for the entry points and the tests.
static inline blockClassifiers classifiersOfThisBuild() {
    return {
        [](const char* block) { return classifyBlock(block); },
        [](const char* block) { return signsOfBlock(block); },
        [](const char* block) { return zerosOfBlock(block); },
        [](const char* first) { return leadsOfBlock(first); },
        [](const char* first) { return aboveLargestOfBlock(first); },
        [](std::uint64_t wordStarts, int item) { return nameStarts(wordStarts, item); },
    };
}

} // namespace LCD_PANEL_SCAN_BUILD
