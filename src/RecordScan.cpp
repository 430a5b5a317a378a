#include "RecordScan.h"

#include <bit>
#include <cstring>

namespace {

// SWAR: eight bytes in one 64-bit word, each tested on its own. The arithmetic below never
// carries from one byte into the next, so a byte's result depends on that byte alone.
constexpr std::uint64_t everyByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

// Byte i of the text in bits 8i to 8i + 7, on any byte order. On a little-endian machine that
// is one plain load; the byte-by-byte loop is not merged into one by every compiler.
std::uint64_t loadEightBytes(const char* text) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, text, sizeof word);
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        }
    }
    return word;
}

// The high bit of each byte is set where lowest <= byte <= highest. Works on the low seven
// bits of each byte, so the caller must rule out bytes of 0x80 and above.
std::uint64_t bytesWithin(std::uint64_t low7, unsigned lowest, unsigned highest) {
    const std::uint64_t atLeastLowest = low7 + (0x80 - lowest) * everyByte;
    const std::uint64_t aboveHighest = low7 + (0x7F - highest) * everyByte;
    return atLeastLowest & ~aboveHighest & highBits;
}

// The high bit of byte i moves to bit i; the multiplication lands each in its own place.
std::uint64_t gatherHighBits(std::uint64_t word) {
    return ((word & highBits) >> 7) * 0x0102040810204080 >> 56;
}

// The bits where ten digits in a row begin: a number that long may not fit in 32 bits.
std::uint64_t tenDigitRuns(std::uint64_t digit) {
    const std::uint64_t two = digit & (digit >> 1);
    const std::uint64_t four = two & (two >> 2);
    const std::uint64_t eight = four & (four >> 4);
    return eight & (two >> 8);
}

std::uint64_t bitsBelow(int position) {
    return (std::uint64_t{1} << position) - 1;
}

std::uint64_t withoutLowestBits(std::uint64_t bits, int count) {
    for (int i = 0; i < count; ++i) {
        bits &= bits - 1;
    }
    return bits;
}

// The 64 bits that start `offset` bits (0 to 63) into `low`, continuing into `high`.
std::uint64_t bitsFrom(std::uint64_t low, std::uint64_t high, int offset) {
    // Shifting `high` in two steps keeps each shift below 64 bits, even when offset is 0.
    return low >> offset | (high << 1) << (63 - offset);
}

// The length of the record that starts at bit 0 of these classes, up to the whitespace after
// its name; 0 if it does not end within the 64 bytes or is not in the common form.
int commonRecordLength(std::uint64_t space, std::uint64_t digit) {
    const std::uint64_t token = ~space;
    // Each item is a run of non-whitespace bytes; the fifth is the name.
    const std::uint64_t starts = withoutLowestBits(token & ~(token << 1), 4);
    const std::uint64_t ends = withoutLowestBits(space & (token << 1), 4);
    if (ends == 0) {
        return 0;
    }
    // What a number in the common form cannot hold; the name may hold anything.
    const std::uint64_t unusual = (token & ~digit) | tenDigitRuns(digit);
    if ((unusual & bitsBelow(std::countr_zero(starts))) != 0) {
        return 0; // a sign, a long number or a bad item: for the byte-level reader
    }
    return std::countr_zero(ends);
}

} // namespace

byteClasses classifyBlock(const char* block) {
    byteClasses classes{};
#pragma GCC unroll 8
    for (std::size_t i = 0; i < scanBlockSize / 8; ++i) {
        const std::uint64_t bytes = loadEightBytes(block + 8 * i);
        const std::uint64_t ascii = ~bytes & highBits;
        const std::uint64_t low7 = bytes & ~highBits;
        const std::uint64_t space = bytesWithin(low7, '\t', '\r') | bytesWithin(low7, ' ', ' ');
        const std::uint64_t digit = bytesWithin(low7, '0', '9');
        classes.space |= gatherHighBits(space & ascii) << (8 * i);
        classes.digit |= gatherHighBits(digit & ascii) << (8 * i);
    }
    return classes;
}

const char* scanWholeRecords(const char* at, const char* end, const char** lastRecord) {
    constexpr auto blockSize = static_cast<std::ptrdiff_t>(scanBlockSize);
    if (end - at < 2 * blockSize) {
        return at;
    }
    // The classes of two blocks side by side, so that a record starting in the first is seen
    // whole. They are worked out block after block, whatever the records turn out to be, so
    // the processor can classify ahead while the records are being checked.
    const char* block = at;
    byteClasses current = classifyBlock(block);
    byteClasses next = classifyBlock(block + blockSize);
    int offset = 0; // where in `current` the next record starts
    for (;;) {
        const int length = commonRecordLength(bitsFrom(current.space, next.space, offset),
                                              bitsFrom(current.digit, next.digit, offset));
        if (length == 0) {
            break;
        }
        *lastRecord = block + offset;
        offset += length;
        if (offset >= blockSize) {
            block += blockSize;
            offset -= blockSize;
            if (end - block < 2 * blockSize) {
                break;
            }
            current = next;
            next = classifyBlock(block + blockSize);
        }
    }
    return block + offset;
}
