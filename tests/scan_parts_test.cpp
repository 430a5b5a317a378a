// The scan's building blocks, each held to a plain loop over bits or bytes that says what it is
// for, so that a fault in one shows here as that block's mismatch, with its inputs, where the
// fast reader's tests would show only a record read wrong. The scan is compiled here once more,
// with the tests' flags, in a namespace of this test's own: its functions are of internal
// linkage in every build.
#define LCD_PANEL_SCAN_BUILD testedScan
#include "plain_items.h"
#include "scan/RecordScanCore.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace scan = testedScan;

constexpr std::uint64_t allOnes = ~std::uint64_t{0};

std::string hex(std::uint64_t bits) {
    std::ostringstream text;
    text << std::hex << bits;
    return text.str();
}

std::uint64_t bitAt(std::uint64_t bits, int bit) {
    return (bits >> bit) & 1U;
}

unsigned byteAt(std::uint64_t word, int byte) {
    return static_cast<unsigned>((word >> (8 * byte)) & 0xFFU);
}

int plainBitCount(std::uint64_t bits) {
    int count = 0;
    for (int bit = 0; bit < 64; ++bit) {
        count += static_cast<int>(bitAt(bits, bit));
    }
    return count;
}

// `value` in byte `byte` of `others`.
std::uint64_t withByte(std::uint64_t others, int byte, unsigned value) {
    const int shift = 8 * byte;
    return (others & ~(std::uint64_t{0xFF} << shift)) | std::uint64_t{value} << shift;
}

TEST(BitCounts, CountEachByteAndTheWholeWord) {
    // Every value of each byte, beside bytes of none, all and random bits.
    std::mt19937_64 random(41);
    for (int byte = 0; byte < 8; ++byte) {
        for (unsigned value = 0; value < 256; ++value) {
            for (int round = 0; round < 6; ++round) {
                const std::uint64_t others = round == 0 ? 0 : (round == 1 ? allOnes : random());
                const std::uint64_t bits = withByte(others, byte, value);
                const std::uint64_t counts = scan::bitsPerByte(bits);
                for (int each = 0; each < 8; ++each) {
                    ASSERT_EQ(byteAt(counts, each),
                              static_cast<unsigned>(plainBitCount(byteAt(bits, each))))
                        << "bits " << hex(bits) << ", byte " << each;
                }
                ASSERT_EQ(scan::countWords(bits), plainBitCount(bits)) << "bits " << hex(bits);
            }
        }
    }
}

#if !defined(__BMI2__) && !defined(__SSE2__)
TEST(BitCounts, FoldEachCountToARowOfTheNameTableThatKeepsItsItem) {
    // The counts the name starts are looked up by: in each byte the item due, 0 to 4, and the
    // word starts before it, up to 56. Each folded count must leave the same remainder by five
    // and be a row of the table. Every count at every byte, beside counts of every size.
    std::mt19937_64 random(43);
    constexpr std::uint64_t largestCounts = 0x3F3F3F3F3F3F3F3FU;
    for (int byte = 0; byte < 8; ++byte) {
        for (unsigned count = 0; count <= 63; ++count) {
            for (int round = 0; round < 6; ++round) {
                const std::uint64_t others =
                    round == 0 ? 0 : (round == 1 ? largestCounts : random() & largestCounts);
                const std::uint64_t counts = withByte(others, byte, count);
                const std::uint64_t folded = scan::foldCounts(counts);
                for (int each = 0; each < 8; ++each) {
                    ASSERT_EQ(byteAt(folded, each) % 5, byteAt(counts, each) % 5)
                        << "counts " << hex(counts) << ", byte " << each;
                    ASSERT_LT(byteAt(folded, each), static_cast<unsigned>(scan::countRows))
                        << "counts " << hex(counts) << ", byte " << each;
                }
            }
        }
    }
}
#endif

// How many digits end a block whose digits are `digits`, from its last byte back; counted as
// far as 63, which the scan takes for any number past ten.
int plainDigitsEnding(std::uint64_t digits) {
    int count = 0;
    for (int bit = 63; bit >= 0 && bitAt(digits, bit) != 0; --bit) {
        ++count;
    }
    return count < 63 ? count : 63;
}

TEST(DigitRuns, CountTheDigitsThatEndTheBlockBefore) {
    // Every count of digits at the top, 0 to 64, the byte below them no digit and the bytes
    // below that none, all or random.
    std::mt19937_64 random(47);
    for (int count = 0; count <= 64; ++count) {
        const std::uint64_t top = count == 0 ? 0 : allOnes << (64 - count);
        const std::uint64_t below = count >= 63 ? 0 : scan::bitsBelow(63 - count);
        for (int round = 0; round < 20; ++round) {
            const std::uint64_t rest = round == 0 ? 0 : (round == 1 ? allOnes : random());
            const std::uint64_t digits = top | (rest & below);
            ASSERT_EQ(scan::digitsEndingBefore(digits), plainDigitsEnding(digits))
                << "digits " << hex(digits);
        }
    }
}

// Where runs of digits reach their tenth digit and where they go past it, one bit at a time:
// a run is the digits side by side, and the one at bit 0 goes on from `carried` before it.
scan::longRuns plainLongRuns(std::uint64_t digits, int carried) {
    scan::longRuns runs{0, 0};
    int length = carried;
    for (int bit = 0; bit < 64; ++bit) {
        if (bitAt(digits, bit) == 0) {
            length = 0;
            continue;
        }
        ++length;
        runs.tenth |= std::uint64_t{length == 10 ? 1U : 0U} << bit;
        runs.beyond |= std::uint64_t{length > 10 ? 1U : 0U} << bit;
    }
    return runs;
}

// Digits of every shape a block may hold: none and all; one run of every length at every
// place; runs of every length up to 21 a gap of one to three apart, from every phase; and
// random bits, from sparse to dense enough that runs of ten and more are common.
std::vector<std::uint64_t> digitPatterns() {
    std::vector<std::uint64_t> patterns{0, allOnes};
    for (int start = 0; start < 64; ++start) {
        for (int length = 1; start + length <= 64; ++length) {
            patterns.push_back(scan::bitsBelow(length) << start);
        }
    }
    for (int length = 1; length <= 21; ++length) {
        for (int gap = 1; gap <= 3; ++gap) {
            std::uint64_t periodic = 0;
            for (int bit = 0; bit < 64; bit += length + gap) {
                periodic |= scan::bitsBelow(length) << bit;
            }
            for (int phase = 0; phase < length + gap; ++phase) {
                patterns.push_back(periodic << phase);
                patterns.push_back(periodic >> phase);
            }
        }
    }
    std::mt19937_64 random(53);
    for (int i = 0; i < 4000; ++i) {
        std::uint64_t bits = random();
        patterns.push_back(bits);
        for (int denser = 0; denser < 4; ++denser) {
            bits |= random();
            patterns.push_back(bits);
        }
    }
    return patterns;
}

TEST(DigitRuns, MarkTheTenthDigitAndThoseBeyondOfEveryRunWithEveryCarriedCount) {
    for (const std::uint64_t digits : digitPatterns()) {
        for (int carried = 0; carried <= 63; ++carried) {
            const scan::longRuns wanted = plainLongRuns(digits, carried);
            const scan::longRuns runs = scan::longDigitRuns(digits, carried);
            ASSERT_EQ(runs.tenth, wanted.tenth)
                << "digits " << hex(digits) << ", " << carried << " carried";
            ASSERT_EQ(runs.beyond, wanted.beyond)
                << "digits " << hex(digits) << ", " << carried << " carried";
            // The cheap look that spares a block the check must let every long run through.
            recordScan state{};
            state.digitsBefore = carried == 0 ? 0 : allOnes << (64 - carried);
            if ((wanted.tenth | wanted.beyond) != 0) {
                ASSERT_TRUE(scan::mayRunLong(&state, digits))
                    << "digits " << hex(digits) << ", " << carried << " carried";
            }
        }
    }
}

// The digits of a scan's numbers, one byte at a time, and where a number breaks the rules: at
// its eleventh digit that counts (a digit that is not a leading zero, one of the zeros that
// begin its number), or at its tenth where the ten make more than 2147483647, unless they make
// 2147483648 right after a '-'. Where the rules are broken within a number is the first place:
// the scan stops at the number's start, whatever it finds after that.
bool tooLargeEndingAt(std::string_view bytes, std::size_t last) {
    const std::string_view ten = bytes.substr(last - 9, 10);
    const long long value = std::stoll(std::string(ten));
    return value > 2147483647LL && !(value == 2147483648LL && bytes[last - 10] == '-');
}

// The first trouble of each number from `start` on, by where it lies in `bytes`; a number
// without trouble has none.
std::vector<std::size_t> plainFirstTroubles(std::string_view bytes, std::size_t start,
                                            std::size_t end) {
    std::vector<std::size_t> troubles;
    long long counted = 0;
    bool leading = true;
    bool found = false;
    for (std::size_t at = start; at < end; ++at) {
        if (!plainIsDigit(bytes[at])) {
            counted = 0;
            leading = true;
            found = false;
            continue;
        }
        if (leading && bytes[at] == '0') {
            continue;
        }
        leading = false;
        ++counted;
        if (!found && (counted > 10 || (counted == 10 && tooLargeEndingAt(bytes, at)))) {
            troubles.push_back(at);
            found = true;
        }
    }
    return troubles;
}

// The same of the scan's trouble bitmaps, one a block from `start`.
std::vector<std::size_t> firstTroubles(std::string_view bytes, std::size_t start,
                                       const std::vector<std::uint64_t>& trouble) {
    std::vector<std::size_t> troubles;
    bool found = false;
    for (std::size_t at = start; at < start + 64 * trouble.size(); ++at) {
        if (!plainIsDigit(bytes[at])) {
            found = false;
            continue;
        }
        const std::size_t block = (at - start) / 64;
        if (!found && ((trouble[block] >> ((at - start) % 64)) & 1U) != 0) {
            troubles.push_back(at);
            found = true;
        }
    }
    return troubles;
}

// The run checks of every block of the scan from `start`, a whitespace byte, to the end of
// `bytes` but its last 16, held to the plain rule: with what each block finds kept for the next
// as the scan keeps it, or with the zeros of the block before always found from its bytes; and
// the comparisons of numbers of ten with and without the first look at their leads.
void expectRunChecksAsThePlainRule(std::string_view bytes, std::size_t start,
                                   const std::string& what) {
    const std::size_t blocks = (bytes.size() - 16 - start) / 64;
    const std::vector<std::size_t> wanted = plainFirstTroubles(bytes, start, start + 64 * blocks);
    for (const bool kept : {true, false}) {
        for (const bool nearStart : {false, true}) {
            recordScan state{};
            state.block = bytes.data() + start;
            state.scanStart = state.block;
            std::vector<std::uint64_t> beyondZeros(blocks);
            std::vector<std::uint64_t> whole(blocks);
            for (std::size_t block = 0; block < blocks; ++block) {
                const std::uint64_t digits = scan::classifyBlock(state.block).digit;
                if (!kept) {
                    state.nonzeroFor = nullptr;
                }
                const int carried = scan::digitsEndingBefore(state.digitsBefore);
                recordScan copy = state;
                beyondZeros[block] = scan::troubleBeyondLeadingZeros(
                    &copy, digits, scan::longDigitRuns(digits, carried), carried, nearStart);
                whole[block] = scan::runTrouble(&state, digits, nearStart);
                state.digitsBefore = digits;
                state.block += 64;
            }
            const std::string how = what + (kept ? "" : ", zeros before from the bytes") +
                                    (nearStart ? ", each number compared" : "");
            ASSERT_EQ(firstTroubles(bytes, start, beyondZeros), wanted) << how << ", zeros";
            ASSERT_EQ(firstTroubles(bytes, start, whole), wanted) << how;
        }
    }
}

// Numbers of ten digits or more after zeros, beside the limits of 32 bits.
constexpr const char* digitTails[] = {
    "2147483647", "2147483648",  "2147483649", "999999999",  "1000000000",
    "9999999999", "21474836470", "1",          "2147483639", ""};

TEST(LeadingZeros, AreLeftOutOfEveryNumberAtEveryOffsetAndZerosAcrossBlocks) {
    // A number of zeros and digits after a space or a '-', shifted over a block, among
    // numbers of up to ten digits.
    constexpr std::size_t zeroCounts[] = {0,  1,  2,  3,  9,  10, 11,  30,  53,  54,  55,
                                          62, 63, 64, 65, 66, 70, 100, 126, 127, 128, 200};
    for (const char* tail : digitTails) {
        for (const std::size_t zeros : zeroCounts) {
            for (const char* before : {" ", "-", "x"}) {
                for (std::size_t shift = 0; shift < 64; ++shift) {
                    std::string bytes(16, ' ');
                    bytes.append(shift, ' ')
                        .append(before)
                        .append(zeros, '0')
                        .append(tail)
                        .append(" 12 0 -2147483648 2147483647 00012 ");
                    bytes.append(64 - (bytes.size() - 16) % 64, ' ').append(16, ' ');
                    ASSERT_NO_FATAL_FAILURE(expectRunChecksAsThePlainRule(
                        bytes, 16,
                        before + std::to_string(zeros) + " zeros, then \"" + tail + "\", shifted " +
                            std::to_string(shift)));
                }
            }
        }
    }
}

TEST(LeadingZeros, AreLeftOutInRandomNumbers) {
    // Numbers of random lengths and leading zeros, the limits among them, between spaces,
    // signs and letters.
    constexpr const char* separators[] = {" ", "\n", "-", "+", "x", " -"};
    std::mt19937 random(61);
    const auto uniform = [&random](int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(random);
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(16, ' ');
        while (bytes.size() < 16 + 64 * 8) {
            bytes += separators[uniform(0, std::size(separators) - 1)];
            const int zeros = uniform(0, 3) == 0 ? uniform(0, 130) : uniform(0, 2);
            bytes.append(static_cast<std::size_t>(zeros), '0');
            if (uniform(0, 2) == 0) {
                bytes += digitTails[uniform(0, std::size(digitTails) - 1)];
            } else {
                for (int digit = uniform(0, 12); digit > 0; --digit) {
                    bytes += static_cast<char>('0' + uniform(0, 9));
                }
            }
        }
        bytes.append(64 - (bytes.size() - 16) % 64, ' ').append(16, ' ');
        ASSERT_NO_FATAL_FAILURE(expectRunChecksAsThePlainRule(
            bytes, 16, "round " + std::to_string(round) + " of \"" + bytes + "\""));
    }
}

} // namespace
