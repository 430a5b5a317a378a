// The reader's fast path must give exactly what the plain reader gives. Its scan engages at a
// whitespace byte with at least one whole 64-byte block ahead, and goes a whole block at a
// time, leaving what is short of a block to the byte-level reader; so every input here is
// some hundreds of bytes or more, a run of blocks, and the pieces it is fed in cut records at
// every kind of place.
#include "StatusReader.h"
#include "StatusReaderParts.h"
#include "panel_labels.h"
#include "plain_items.h"
#include "program_runner.h"
#include "reference_reader.h"
#include "scan/RecordScan.h"
#include "status_generator.h"
#include "status_reading.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A block holding `value` at `position`, among neighbours of every class and of none, so
// that a carry between bytes shows.
void fillBlockAround(char* block, int value, std::size_t position) {
    for (std::size_t i = 0; i < scanBlockSize; ++i) {
        block[i] = "9 \xFF-"[i % 4];
    }
    block[position] = static_cast<char>(value);
}

// The classifiers to hold to the definition of each class: the portable ones gathered by a
// multiply, and those of every build this processor runs.
std::vector<std::pair<const char*, blockClassifiers>> classifiersToCheck() {
    std::vector<std::pair<const char*, blockClassifiers>> all{
        {"portable, gathered by a multiply", portableClassifiers()}};
    for (const scanBuild build : allScanBuilds) {
        if (runsScanBuild(build)) {
            all.emplace_back(scanBuildName(build), classifiersOf(build));
        }
    }
    return all;
}

TEST(ClassifyBlock, MarksEveryByteValueAtEveryPosition) {
    for (const auto& [what, use] : classifiersToCheck()) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t position = 0; position < scanBlockSize; ++position) {
                char block[scanBlockSize];
                fillBlockAround(block, value, position);
                const blockClasses classes = use.classify(block);
                const std::uint64_t signs = use.signs(block);
                const std::uint64_t zeros = use.zeros(block);
                for (std::size_t i = 0; i < scanBlockSize; ++i) {
                    const auto byte = static_cast<unsigned char>(block[i]);
                    const auto bit = [&](std::uint64_t bits) { return (bits >> i) & 1U; };
                    ASSERT_EQ(bit(classes.space), plainIsSpace(block[i]) ? 1U : 0U)
                        << what << ": byte " << value << " at " << position << ", bit " << i;
                    ASSERT_EQ(bit(classes.digit), byte >= '0' && byte <= '9' ? 1U : 0U)
                        << what << ": byte " << value << " at " << position << ", bit " << i;
                    ASSERT_EQ(bit(signs), byte == '+' || byte == '-' ? 1U : 0U)
                        << what << ": byte " << value << " at " << position << ", bit " << i;
                    ASSERT_EQ(bit(zeros), byte == '0' ? 1U : 0U)
                        << what << ": byte " << value << " at " << position << ", bit " << i;
                }
            }
        }
    }
}

TEST(ClassifyBlock, EveryBuildMarksEveryByteValueAtEveryPositionAsThePortableOne) {
    const blockClassifiers portable = portableClassifiers();
    for (const scanBuild build : allScanBuilds) {
        if (!runsScanBuild(build)) {
            continue;
        }
        const blockClassifiers use = classifiersOf(build);
        for (int value = 0; value < 256; ++value) {
            for (std::size_t position = 0; position < scanBlockSize; ++position) {
                char block[scanBlockSize];
                fillBlockAround(block, value, position);
                const blockClasses wanted = portable.classify(block);
                const blockClasses classes = use.classify(block);
                ASSERT_EQ(classes.space, wanted.space)
                    << scanBuildName(build) << ": byte " << value << " at " << position;
                ASSERT_EQ(classes.digit, wanted.digit)
                    << scanBuildName(build) << ": byte " << value << " at " << position;
                ASSERT_EQ(use.signs(block), portable.signs(block))
                    << scanBuildName(build) << ": byte " << value << " at " << position;
                ASSERT_EQ(use.zeros(block), portable.zeros(block))
                    << scanBuildName(build) << ": byte " << value << " at " << position;
            }
        }
    }
}

// The bytes `digits` at `position` of 66 bytes of other digits, and the verdicts there.
std::uint64_t leadsWith(std::uint64_t (*judge)(const char*), const char* digits,
                        std::size_t position) {
    char bytes[scanBlockSize + 2];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = "2147483648"[i % 10];
    }
    std::memcpy(bytes + position, digits, 3);
    return judge(bytes);
}

TEST(ClassifyBlock, JudgesTenDigitNumbersByTheirFirstThreeDigitsAtEveryPosition) {
    const std::vector<std::pair<const char*, blockClassifiers>> judges = classifiersToCheck();
    for (int first = 0; first < 1000; ++first) {
        const std::string digits = std::to_string(1000 + first).substr(1);
        // From the first three digits of ten: too large from 215 (or 22, or 3) on, whatever
        // the sign, and perhaps from 214; fits below.
        const bool mayBeTooLarge = std::stoi(digits) >= 214;
        for (const auto& [what, judge] : judges) {
            for (std::size_t position = 0; position < scanBlockSize; ++position) {
                const std::uint64_t leads = leadsWith(judge.leads, digits.c_str(), position);
                ASSERT_EQ((leads >> position) & 1U, mayBeTooLarge ? 1U : 0U)
                    << what << ": " << digits << " at " << position;
            }
        }
    }
}

// The name starts among `wordStarts`, one bit at a time: every fifth word start, from the one
// that is item 4 when `item` is due at the first.
std::uint64_t plainNameStarts(std::uint64_t wordStarts, int item) {
    std::uint64_t names = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if (((wordStarts >> bit) & 1U) != 0) {
            names |= std::uint64_t{item == 4 ? 1U : 0U} << bit;
            item = (item + 1) % 5;
        }
    }
    return names;
}

// Word starts of every density and place: none and all; every second bit (the densest a block
// of words holds), third and fifth; one bit and two bits at every pair of places; every value of
// each byte, after bytes of every second bit, so that the count before it runs through every
// row of a table by the count (past 15, where the counts are folded); and patterns from a fixed
// random sequence, some with no two bits side by side, as in a block of words.
std::vector<std::uint64_t> wordStartPatterns() {
    std::vector<std::uint64_t> patterns = {0, ~std::uint64_t{0}, 0x5555555555555555U};
    patterns.push_back(0xAAAAAAAAAAAAAAAAU);
    patterns.push_back(0x9249249249249249U);
    patterns.push_back(0x1084210842108421U);
    patterns.push_back(0x8000000000000001U);
    for (int bit = 0; bit < 64; ++bit) {
        patterns.push_back(std::uint64_t{1} << bit);
        patterns.push_back(0x5555555555555555U >> bit);
        patterns.push_back(~(std::uint64_t{1} << bit));
        for (int other = bit + 1; other < 64; ++other) {
            patterns.push_back(std::uint64_t{1} << bit | std::uint64_t{1} << other);
        }
    }
    for (int byte = 0; byte < 8; ++byte) {
        for (unsigned value = 0; value < 256; ++value) {
            patterns.push_back(std::uint64_t{value} << (8 * byte) |
                               (byte > 0 ? 0x5555555555555555U >> (64 - 8 * byte) : 0));
        }
    }
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        patterns.push_back(bits);
        patterns.push_back(bits & random());
        patterns.push_back(bits & ~(bits << 1));
    }
    return patterns;
}

TEST(ClassifyBlock, PicksEveryFifthWordStartAsANameFromEveryItem) {
    const std::vector<std::uint64_t> patterns = wordStartPatterns();
    for (const auto& [what, use] : classifiersToCheck()) {
        for (const std::uint64_t wordStarts : patterns) {
            for (int item = 0; item < 5; ++item) {
                ASSERT_EQ(use.names(wordStarts, item), plainNameStarts(wordStarts, item))
                    << what << ": word starts " << std::hex << wordStarts << std::dec << ", item "
                    << item;
            }
        }
    }
}

// Ten-digit numbers around 2147483647: the limit itself and one more and one less, the limit
// with each of its digits one larger and one smaller, and a few far from it on either side.
std::vector<std::string> numbersAroundTheLimit() {
    const std::string largest = "2147483647";
    std::vector<std::string> numbers{largest,      "2147483648", "2147483646", "2147483649",
                                     "2147483650", "2147483639", "0000000000", "1999999999",
                                     "2999999999", "9999999999", "1000000000", "2147483600"};
    for (std::size_t digit = 0; digit < largest.size(); ++digit) {
        for (const int change : {-1, 1}) {
            std::string changed = largest;
            changed[digit] = static_cast<char>(changed[digit] + change);
            numbers.push_back(changed);
        }
    }
    return numbers;
}

TEST(ClassifyBlock, ComparesTenDigitNumbersWithTheLargestAtEveryPosition) {
    // Each number with its tenth digit at each byte of the block (so its first digits lie before
    // the block for the first nine), with a '-' before it or not, among other digits; every place
    // whose ten bytes are all digits is held to the value of those digits, the sign left out.
    const std::vector<std::pair<const char*, blockClassifiers>> judges = classifiersToCheck();
    constexpr std::size_t before = 10; // a byte for the sign of a number whose first digit is 0
    for (const std::string& number : numbersAroundTheLimit()) {
        for (const bool minus : {false, true}) {
            for (std::size_t position = 0; position < scanBlockSize; ++position) {
                char bytes[before + scanBlockSize];
                for (std::size_t i = 0; i < sizeof bytes; ++i) {
                    bytes[i] = "2147483648"[i % 10];
                }
                const std::size_t first = before + position - 9;
                std::memcpy(bytes + first, number.data(), 10);
                if (minus) {
                    bytes[first - 1] = '-';
                }
                const char* const block = bytes + before;
                for (const auto& [what, judge] : judges) {
                    const std::uint64_t above = judge.aboveLargest(block - 9);
                    for (std::size_t bit = 0; bit < scanBlockSize; ++bit) {
                        const std::string_view digits(block + bit - 9, 10);
                        if (digits.find('-') != std::string_view::npos) {
                            continue;
                        }
                        const bool larger = std::stoll(std::string(digits)) > 2147483647;
                        ASSERT_EQ((above >> bit) & 1U, larger ? 1U : 0U)
                            << what << ": " << (minus ? "-" : "") << number << " ending at "
                            << position << ", the digits " << digits << " ending at " << bit;
                    }
                }
            }
        }
    }
}

int uniform(std::mt19937* random, int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(*random);
}

// Whitespace before an item: mostly a line break, sometimes CR LF, spaces, tabs or a long run.
std::string separator(std::mt19937* random) {
    switch (uniform(random, 0, 9)) {
    case 0:
        return "\r\n";
    case 1:
        return " ";
    case 2:
        return "\t \v\f";
    case 3:
        // Braces here would make a string of two characters, the count and the space.
        // NOLINTNEXTLINE(modernize-return-braced-init-list)
        return std::string(static_cast<std::size_t>(uniform(random, 1, 80)), ' ');
    default:
        return "\n";
    }
}

// A number as a writer might put it, now and then in a form that only the byte-level reader
// takes: a sign, leading zeros, ten digits, the limits of 32 bits and beyond.
std::string number(std::mt19937* random) {
    switch (uniform(random, 0, 19)) {
    case 0:
        return "-" + std::to_string(uniform(random, 0, 500));
    case 1:
        return "+" + std::to_string(uniform(random, 0, 500));
    case 2:
        return "0000000000" + std::to_string(uniform(random, 0, 9));
    case 3:
        return uniform(random, 0, 1) == 0 ? "2147483647" : "-2147483648";
    case 4:
        return "123456789";
    case 5:
        return uniform(random, 0, 1) == 0 ? "2147483648" : "99999999999"; // too large
    default:
        return std::to_string(uniform(random, 0, 500));
    }
}

// A name of 1 to 12 bytes: ASCII, Korean, cut characters, control bytes and NULs among them.
std::string userName(std::mt19937* random) {
    constexpr std::string_view pieces[] = {"a",        "Z",
                                           "7",        "홍",
                                           "길",       "동",
                                           "é",        "\x01",
                                           "\x7F",     std::string_view("\0", 1),
                                           "\xC2\x85", "\xF0\x9F\x98\x80"};
    std::string text;
    for (int i = uniform(random, 1, 6); i > 0 || text.empty(); --i) {
        text += pieces[uniform(random, 0, std::size(pieces) - 1)];
    }
    return text.substr(0, 12);
}

// Records in all the forms the format allows. Every item is preceded by whitespace except,
// now and then, a name that follows its number directly ("4guest").
std::string variedStatusText(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        for (int item = 0; item < 4; ++item) {
            text += separator(&random) + number(&random);
        }
        text += uniform(&random, 0, 15) == 0 ? "" : separator(&random);
        text += userName(&random);
    }
    return text;
}

// The piece sizes to feed: single bytes, around the scan's block sizes and around the chunks
// that readStatus reads.
const std::size_t pieceSizes[] = {1,
                                  2,
                                  7,
                                  63,
                                  64,
                                  65,
                                  127,
                                  128,
                                  129,
                                  191,
                                  1000,
                                  4096,
                                  4099,
                                  readChunkSize - 1,
                                  readChunkSize,
                                  readChunkSize + 1};

// Every build of the scan that this processor runs: the portable one always.
std::vector<scanBuild> scanBuilds() {
    std::vector<scanBuild> builds;
    for (const scanBuild build : allScanBuilds) {
        if (runsScanBuild(build)) {
            builds.push_back(build);
        }
    }
    return builds;
}

void expectSameAsPlainReader(const std::string& bytes, const char* what) {
    const readResult expected = referenceRead(bytes);
    for (const scanBuild build : scanBuilds()) {
        for (const std::size_t piece : pieceSizes) {
            ASSERT_EQ(readInPieces(bytes, piece, build), expected)
                << what << ", pieces of " << piece << ", scan build " << scanBuildName(build);
        }
        // With every block checked in full from the start, as after a chunk of blocks that
        // needed the checks by turns.
        for (const std::size_t piece : {std::size_t{129}, readChunkSize}) {
            ASSERT_EQ(readInPieces(bytes, piece, build, true), expected)
                << what << ", pieces of " << piece << ", scan build " << scanBuildName(build)
                << ", every block checked";
        }
    }
    ASSERT_EQ(readInPieces(bytes, bytes.size() + 1), expected) << what << ", whole";
    ASSERT_EQ(readThroughStream(bytes), expected) << what << ", through readStatus";
}

// The same for bytes that put something unusual at one offset: whole and in pieces of 256, in
// every build, with the branches and with every block checked.
void expectSameEveryWay(const std::string& bytes, const std::string& what) {
    const readResult expected = referenceRead(bytes);
    for (const scanBuild build : scanBuilds()) {
        for (const bool checksEvery : {false, true}) {
            for (const std::size_t piece : {bytes.size(), std::size_t{256}}) {
                ASSERT_EQ(readInPieces(bytes, piece, build, checksEvery), expected)
                    << what << ", pieces of " << piece << ", scan build " << scanBuildName(build)
                    << (checksEvery ? ", every block checked" : "");
            }
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnGeneratedFiles) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        expectSameAsPlainReader(typicalStatusText(100'000 * seed, seed), "typical");
        expectSameAsPlainReader(variedStatusText(20'000 * seed, seed), "varied");
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnEveryShape) {
    // Each shape over several chunks, then with a record of another shape after it, so that
    // the reading ends in a different form than it ran in.
    for (const namedShape& shape : statusShapes()) {
        const std::string text = statusText(shape.shape, 3 * readChunkSize + 1000, 5);
        expectSameAsPlainReader(text, shape.name);
        expectSameAsPlainReader(text + "\r\n-7 +2147483647 0000000000 -2147483648 x", shape.name);
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnUnusualItemsAtEveryOffsetInABlock) {
    // Each item in each place of a record, shifted one byte at a time over two block
    // boundaries: the ones the scan vouches for, and the ones it must leave to the byte-level
    // reader, which may read them or stop at them.
    constexpr const char* items[] = {
        "2147483647", "-2147483648", "+2147483647", "2147483648", "+2147483648", "-2147483649",
        "1999999999", "2999999999", "0000000001", "00000000001", "-0000000000", "21474836470",
        "2099999999", "2200000000", "-2200000000", "2150000000", "2139999999", "3000000000",
        "2140000000", "2149999999", "-2149999999", "2100000000", "2159999999", "-2139999999", "+",
        "-", "+-1", "--1", "1-2", "4guest", "1x", "-x", "+5", "-0", "9", "x",
        // Leading zeros, which do not count towards the ten digits: over a block and beyond.
        "0002147483647", "-0002147483648", "+0002147483647", "0002147483648", "-0002147483649",
        "00000000000000000000000000000000000000000000000000000000000000000000002147483647",
        "00000000000000000000000000000000000000000000000000000000000000000000021474836470",
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "00000001000000000", "0000000000000000000000000000002999999999", "-00000000001"};
    const std::string before = typicalStatusText(200, 3);
    const std::string after = typicalStatusText(300, 4);
    for (const char* item : items) {
        for (int place = 0; place < 5; ++place) {
            std::string record;
            for (int i = 0; i < 5; ++i) {
                record += i == place ? item : (i == 4 ? "name" : "12");
                record += i == 4 ? "\n" : " ";
            }
            for (std::size_t shift = 0; shift < 2 * scanBlockSize; ++shift) {
                std::string bytes = before;
                bytes.append(shift, ' ').append(record).append(after);
                ASSERT_NO_FATAL_FAILURE(expectSameEveryWay(
                    bytes, std::string(item) + " as item " + std::to_string(place) + ", shifted " +
                               std::to_string(shift)));
            }
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnNumbersAroundTheLimitsAtEveryOffsetInABlock) {
    // Each number around the limits, of either sign, as the second and the last number of a
    // record among records of numbers at the limits, so that the blocks around it are compared
    // in full; shifted over a block, so that its digits fall on every byte and across the
    // boundary.
    const std::string before = statusText(statusShape::limits, 300, 12);
    const std::string after = statusText(statusShape::limits, 300, 13);
    for (const std::string& digits : numbersAroundTheLimit()) {
        for (const char* sign : {"", "-", "+"}) {
            const std::string number = sign + digits;
            for (const bool last : {false, true}) {
                const std::string record = last ? "-2147483648 7 2147483647 " + number + " name\n"
                                                : "7 " + number + " -2147483648 2147483647 name\n";
                for (std::size_t shift = 0; shift < scanBlockSize; ++shift) {
                    std::string bytes = before;
                    bytes.append(shift, ' ').append(record).append(after);
                    ASSERT_NO_FATAL_FAILURE(
                        expectSameEveryWay(bytes, number + (last ? " last" : " second") +
                                                      ", shifted " + std::to_string(shift)));
                }
            }
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderWhereTroubleComesBackInEveryRecord) {
    // Every record holds words the scan leaves to the byte-level reader, which then reads
    // stretches on its own; now and then a clean run lets the scan take over again.
    std::mt19937 random(17);
    std::string bytes;
    while (bytes.size() < 3 * readChunkSize) {
        const bool clean = uniform(&random, 0, 30) == 0;
        for (int run = clean ? 200 : 1; run > 0; --run) {
            bytes += clean ? "1 2 3 4 name\n" : "0000000000000012 -0000000000000003 7 9guest\n";
        }
    }
    bytes += "5 6";
    expectSameAsPlainReader(bytes, "trouble in every record");
}

TEST(FastReader, AgreesWithThePlainReaderAcrossLongRunsOfWhitespace) {
    // A run of whole blocks of whitespace, short of the length after which the scan starts
    // afresh, at it and beyond, before each item of a record; after it, after a sign waiting
    // for its digit, after a word only the byte-level reader takes, and reaching the end.
    constexpr std::size_t runs[] = {63, 64, 65, 200, 4095, 4096, 4097, 4200, 70'000};
    constexpr const char* lastBefore[] = {"12", "-", "4guest", "0000000000000012"};
    const std::string before = typicalStatusText(300, 5);
    const std::string after = typicalStatusText(300, 6);
    const std::string_view spaces = " \t\n\r\v\f";
    for (const std::size_t length : runs) {
        std::string run;
        for (std::size_t i = 0; i < length; ++i) {
            run += spaces[i % spaces.size()];
        }
        for (int place = 0; place < 5; ++place) {
            for (const char* last : lastBefore) {
                std::string head = before;
                for (int i = 0; i < place; ++i) {
                    head += i == place - 1 ? last : "7";
                    head += ' ';
                }
                const std::string ending = head + run;
                expectSameAsPlainReader(ending, ("an end of " + std::to_string(length)).c_str());
                expectSameAsPlainReader(std::string(ending).append("3 4 5 6 name\n").append(after),
                                        ("a run of " + std::to_string(length)).c_str());
            }
        }
    }
    // Runs of whole blocks, at every offset from the start of the scan, so that a run fills
    // its blocks exactly and words touch it on both sides.
    // After the run a record, one whose first number is no number, or the end of the file.
    const std::string endings[] = {std::string("3 4 5 6 name\n").append(after),
                                   std::string("x 4 5 6 name\n").append(after), "345"};
    for (const std::size_t length : {64, 128, 4096, 4160}) {
        for (std::size_t shift = 0; shift < scanBlockSize; ++shift) {
            for (const char* last : {"1 2 3 12", "1 2 3 -", "1 2 3 4 name"}) {
                const std::string head =
                    std::string(before).append(shift, ' ').append(last).append(length, '\n');
                for (const std::string& ending : endings) {
                    const std::string bytes = head + ending;
                    const readResult expected = referenceRead(bytes);
                    for (const scanBuild build : scanBuilds()) {
                        ASSERT_EQ(readInPieces(bytes, bytes.size(), build), expected)
                            << "a run of " << length << " after " << last << ", shifted " << shift;
                    }
                }
            }
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnItemsGluedToTheirNumbers) {
    // A number ends at its first byte that is not a digit, and the next item may start right
    // there. Records glued that way, and names that hold what looks like a glued start, at every
    // offset over two block boundaries; some read, some stop the reading.
    constexpr const char* records[] = {
        "80+120-3+1guest", "0+0-0+0x0", "1+2+3+4+5", "-1-2-3-4-", "-1-2-3-4--x", "1+2+3+4name",
        "1 2+3 4 k8s", "1 2 3 4 a+1b", "1 2 3 4 12ab", "1 2 3 4 +1x", "1+2 3+4 +1x+2",
        "2147483647+2147483647-2147483648-2147483648x", "2147483648+1 2 3 x", "1-2147483649 2 3 x",
        "1++2 3 4 x", "1+-2 3 4 x", "1+ 2 3 4 x", "1x 2 3 4 y", "12abc 1 2 3 x", "1 2 3 4 5a",
        "00000000000000012+3-00000000002147483648+4 x", "1+2+3+4\n\nname", "7 8 9 1 n4me+5x",
        "1 2 3 4 홍7길", "+1+2+3+4-", "9999999999+1 2 3 x", "1 2 3 4 ab+1c", "1 2 3 4 1+2",
        "1+2+3+4+5+6x",
        // A name that runs on past a block of its own, a glued start in it at every place.
        "1 2 3 4+0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
        "1 2 3 4 a+1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        // Names whose lead looks glued: one that starts glued itself; one whose lead of such
        // starts runs over two blocks; one whose first such start comes two blocks after its
        // first byte; and such names followed by a word the scan leaves to the byte-level
        // reader, whose look back crosses them.
        "1 2 3 4+0+7x", "1 2 3 4 0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0x",
        "1 2 3 4 000000000000000000000000000000000000000000000000000000000000000000000000000+7x",
        "1 2 3 4 0+7x 1x 2 3 4 y", "1 2 3 4 -1-2 2147483648 2 3 4 y", "1 2 3 4 0+7x 5 6 7 8 1-2y"};
    // Each record is followed by more records, or ends the file, where the look back from the
    // end crosses it; and comes after a record or after a run of whitespace blocks.
    const std::string before = typicalStatusText(200, 3);
    const std::string afters[] = {typicalStatusText(300, 4), ""};
    for (const char* record : records) {
        for (std::size_t shift = 0; shift < 2 * scanBlockSize; ++shift) {
            for (const auto& [copies, after, spaces] :
                 {std::tuple{1, afters[0], 0}, std::tuple{9, afters[0], 0},
                  std::tuple{1, afters[1], 0}, std::tuple{3, afters[1], 200}}) {
                std::string bytes = before;
                bytes.append(shift + static_cast<std::size_t>(spaces), ' ');
                for (int i = 0; i < copies; ++i) {
                    bytes.append(record).append("\n");
                }
                bytes.append(after);
                ASSERT_NO_FATAL_FAILURE(
                    expectSameEveryWay(bytes, std::string(record) + " x " + std::to_string(copies) +
                                                  ", shifted " + std::to_string(shift)));
            }
        }
    }
    // Records of random pieces glued or not, with names from the hostile set.
    std::mt19937 random(23);
    std::string bytes;
    while (bytes.size() < 3 * readChunkSize) {
        for (int item = 0; item < 4; ++item) {
            const std::string value = number(&random);
            const bool glue = item > 0 && uniform(&random, 0, 2) != 0;
            bytes += (glue ? "" : separator(&random)) + value;
        }
        bytes += uniform(&random, 0, 2) == 0 ? separator(&random) : "";
        bytes += userName(&random);
        bytes += separator(&random);
    }
    expectSameAsPlainReader(bytes, "glued at random");
}

TEST(FastReader, AgreesWithThePlainReaderWhereTheScanGoesOnAfterEachHandOver) {
    // The scan hands each glued word to the byte-level reader and goes on after it with the
    // state it kept. Troubles close together in every way that may trip that: two in one
    // block, one in the word right after the resume point, one within five items of it but
    // further than the nearby distance (the replay of the stop before, whose start was left to
    // be found, then runs), a glued word that runs into the next block or two, one that stops
    // the reading, one whose resume point leaves less than a block before the end; each shifted
    // over two blocks so that the troubles fall at a block's first byte and across its end,
    // repeated among typical records and at a chunk's end when read in pieces.
    const std::string far(100, ' ');
    const std::string records[] = {
        "1 2 3 4guest 5 6+7 8 x\n",
        "1 2 3 4guest 5+6 7 8 x\n",
        "1 2 3 4guest 5-6+7 8 x\n",
        "1 2 3 4guest 5" + far + "6+7 8 x\n",
        "1 2 3 4guest" + far + "5 6 7-8 x\n",
        "1 2 3 4guest\n5 6 7 8guest\n",
        "1+2 3 4 x 5 6+7 8 y 9 1 2+3 z\n",
        "1 2 3 4" + std::string(70, 'g') + " 5 6+7 8 x\n",
        "1 2 3 4" + std::string(140, 'g') + "\n5 6 7 8 x\n",
        "1 2 3 4guest 5 6 7x 8 y\n",
        "1 2 3 4guest 5 6 7 8 x 1 2 3 4guest 5 6 7 8 x 1 2 3 4guest 5 6 7 8 x\n"};
    const std::string before = " " + typicalStatusText(300, 3);
    const std::string afters[] = {typicalStatusText(400, 4), "", "5 6 7 8 x"};
    for (const std::string& record : records) {
        for (std::size_t shift = 0; shift < 2 * scanBlockSize; ++shift) {
            for (const std::string& after : afters) {
                std::string bytes = before;
                bytes.append(shift, ' ').append(record).append(after).append(record).append(after);
                ASSERT_NO_FATAL_FAILURE(expectSameEveryWay(bytes, "\"" + record + "\" shifted " +
                                                                      std::to_string(shift)));
            }
        }
    }
}

TEST(ItemStartBefore, FindsTheWordStartsCountedBackAsTheFormatDefinesThem) {
    // Random words of digits, signs, letters and high bytes between random whitespace, long
    // enough that the look back goes a block at a time and then byte by byte.
    std::mt19937 random(29);
    constexpr std::string_view pieces[] = {"1", "23", "+", "-", "x", "\xED", " ", "\n", "\t"};
    for (int round = 0; round < 400; ++round) {
        std::string text = " ";
        while (text.size() < 400) {
            text += pieces[uniform(&random, 0, std::size(pieces) - 1)];
        }
        const std::size_t at = uniform(&random, 1, static_cast<int>(text.size()));
        const plainText plain{text, 0};
        for (int count = 1; count <= 6; ++count) {
            std::size_t expected = 0;
            int left = count;
            for (std::size_t i = at; i-- > 1;) {
                if (itemStartsAt(&plain, i) && --left == 0) {
                    expected = i;
                    break;
                }
            }
            const char* found = itemStartBefore(text.data(), text.data() + at, count);
            ASSERT_EQ(found == nullptr ? 0 : found - text.data(), expected)
                << "round " << round << ", count " << count << ", at " << at << " in \"" << text
                << "\"";
        }
    }
}

TEST(FastScan, VouchesForNamesWhoseLeadLooksGlued) {
    // Where a name is due, "0+7x" is one name, the rest of its word: the scan reads such records
    // to the end of the text itself, rather than leaving each name to the byte-level reader;
    // records of a block each, the name within it, and a long name whose glued-looking part
    // lies in a block after its first byte.
    constexpr const char* names[] = {
        "0+7x", "1+2", "+1x", "-5-3", "12+3+4+5+6+7x", "0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0+0"};
    std::vector<std::string> texts;
    for (const char* name : names) {
        std::string record = std::string("1 22 333 4 ").append(name);
        record.append(scanBlockSize - 1 - record.size(), ' ').append("\n");
        std::string text = " ";
        for (int copies = 0; copies < 16; ++copies) {
            text += record;
        }
        texts.push_back(text);
    }
    texts.push_back(" 1 2 3 4" + std::string(32, ' ') + std::string(100, '0') + "+7x 1 2 3 4 y" +
                    std::string(100, ' '));
    for (const std::string& text : texts) {
        for (const scanBuild build : scanBuilds()) {
            recordScan scan{};
            ASSERT_TRUE(beginScan(&scan, build, text.data(), text.data() + text.size(), 0, false));
            const scanStop stop = scanItems(&scan);
            EXPECT_EQ(stop.kind, stopKind::end) << text << ", scan build " << scanBuildName(build);
            EXPECT_GT(stop.at - text.data(),
                      static_cast<std::ptrdiff_t>(text.size() - 2 * scanBlockSize))
                << text << ", scan build " << scanBuildName(build);
        }
    }
}

// A number glued to what follows it is trouble, at that word: "80+120" where a number is due,
// "1guest" for the last number and the name, each in a record among typical ones; the scan
// stops at the word's first byte with the item due there, and before it vouches for every word.
TEST(FastScan, StopsAtTheWordThatHoldsAGluedItem) {
    constexpr const char* records[] = {"80+120 3 1 guest\n", "80 120 3 1guest\n",
                                       "80 120-3 1 guest\n", "80 120 3 +1+x 5 6 7 8 y\n"};
    constexpr std::ptrdiff_t troubleAt[] = {0, 9, 3, 9};
    constexpr int itemAtTrouble[] = {0, 3, 1, 3};
    const std::string before = " " + typicalStatusText(300, 3);
    const std::string after = typicalStatusText(300, 4);
    for (std::size_t r = 0; r < std::size(records); ++r) {
        for (std::size_t shift = 0; shift < scanBlockSize; ++shift) {
            const std::string text = std::string(before).append(shift, ' ') + records[r] + after;
            const std::ptrdiff_t at =
                static_cast<std::ptrdiff_t>(before.size() + shift) + troubleAt[r];
            for (const scanBuild build : scanBuilds()) {
                recordScan scan{};
                ASSERT_TRUE(
                    beginScan(&scan, build, text.data(), text.data() + text.size(), 0, false));
                const scanStop stop = scanItems(&scan);
                ASSERT_EQ(stop.kind, stopKind::rejected) << records[r] << ", shifted " << shift;
                ASSERT_EQ(stop.at - text.data(), at) << records[r] << ", shifted " << shift;
                ASSERT_EQ(stop.replayItem, itemAtTrouble[r]) << records[r] << ", shifted " << shift;
            }
        }
    }
}

// Whether `parser` stands where `truth` does: the same item due in the same phase, the same
// numbers stored before it, and the same value or name under way.
bool sameReading(const statusParser* parser, const statusParser* truth) {
    const auto numbers = [](const printerStatus* status) {
        return std::vector<int>{status->remainingInk, status->remainingPaper, status->waitingCount,
                                status->currentState};
    };
    std::vector<int> got = numbers(parser->status);
    std::vector<int> wanted = numbers(truth->status);
    if (parser->item != truth->item || parser->phase != truth->phase) {
        return false;
    }
    got.resize(static_cast<std::size_t>(parser->item));
    wanted.resize(static_cast<std::size_t>(truth->item));
    return got == wanted && parser->magnitude == truth->magnitude &&
           parser->negative == truth->negative && parser->wordLength == truth->wordLength &&
           std::memcmp(parser->word, truth->word, parser->wordLength) == 0;
}

TEST(FastScan, EveryStopLeavesTheReaderWhereReadingFromTheFirstByteWould) {
    // At every stop the byte-level reader replays a few items from where the scan says they
    // start: it must stand just where reading every byte before would leave it. Text of
    // glued-looking names, some of them long or across blocks, among numbers glued or not.
    std::mt19937 random(41);
    constexpr const char* names[] = {"0+7x",   "+1x", "1+2",   "0+0+0+0+0+0+0+0+0x",
                                     "12-3ab", "5xy", "ab+1c", "+1111111111111111111111111111111x"};
    constexpr const char* numbers[] = {"7",   "-12", "2147483647", "0000000000042",
                                       "3+4", "1-2", "4guest",     "99999999999"};
    for (int round = 0; round < 300; ++round) {
        // Words the byte-level reader reads stop the scan; the last word may run to the end.
        // First a stop at the end of the scan inside such a name, with another before it.
        std::string text = " ";
        if (round == 0) {
            text = " 1 2 3 4 0+7x 5 6 7 8 +1" + std::string(60, 'z') + "\n";
        }
        for (int item = 0; round != 0 && text.size() < 2000; item = (item + 1) % 5) {
            text += item == 4 ? names[uniform(&random, 0, std::size(names) - 1)]
                              : numbers[uniform(&random, 0, uniform(&random, 0, 1) == 0 ? 5 : 7)];
            text += uniform(&random, 0, 9) == 0 ? "\n\n" : " ";
        }
        if (round % 2 == 0) {
            text.pop_back();
        }
        const char* const end = text.data() + text.size();
        for (const scanBuild build : scanBuilds()) {
            printerStatus status{};
            char name[userNameSize] = {};
            statusParser parser;
            beginStatus(&parser, &status, name);
            recordScan scan{};
            ASSERT_TRUE(beginScan(&scan, build, text.data(), end, 0, false));
            for (;;) {
                const scanStop stop = scanItems(&scan);
                replay(&parser, stop.replayFrom, stop.replayItem, stop.replayTo);
                printerStatus truthStatus{};
                char truthName[userNameSize] = {};
                statusParser truth;
                beginStatus(&truth, &truthStatus, truthName);
                replay(&truth, text.data(), 0, stop.replayTo);
                ASSERT_TRUE(sameReading(&parser, &truth))
                    << "round " << round << ", scan build " << scanBuildName(build)
                    << ", replay from " << stop.replayFrom - text.data() << " to "
                    << stop.replayTo - text.data() << " in \"" << text << "\"";
                if (stop.kind == stopKind::end) {
                    break;
                }
                const char* at =
                    stop.kind == stopKind::resynced ? stop.at : readPastWord(&parser, stop.at, end);
                if (parser.phase == readPhase::stopped || at == end ||
                    !resumeScan(&scan, at, parser.item)) {
                    break;
                }
            }
        }
    }
}

// How the fast path reads ahead after `text`, fed chunk by chunk.
fastPathPolicy policyAfter(const std::string& text, scanBuild build) {
    printerStatus status{};
    char name[userNameSize] = {};
    statusParser parser;
    beginStatus(&parser, &status, name);
    parser.fastPath.build = build;
    for (std::size_t at = 0; at < text.size(); at += readChunkSize) {
        feedStatus(&parser, std::string_view(text).substr(at, readChunkSize));
    }
    return parser.fastPath;
}

// Whether the fast path checks every block's numbers after `text`.
bool checksEveryBlockAfter(const std::string& text, scanBuild build) {
    return policyAfter(text, build).checksEvery;
}

TEST(FastReader, ChecksEveryBlockAfterChunksWhoseBlocksNeedTheChecksByTurns) {
    // Files whose blocks need no check, or the same check in every block, or whose records
    // come in runs of one shape, keep the branches; records of random shapes, some signed,
    // some of ten digits, do not.
    const std::pair<statusShape, bool> shapes[] = {
        {statusShape::typical, false}, {statusShape::padded, false},
        {statusShape::signs, false},   {statusShape::tenDigits, false},
        {statusShape::limits, false},  {statusShape::mixedRuns, false},
        {statusShape::mixed, true},    {statusShape::mixedAll, true},
    };
    for (const auto& [shape, checksEvery] : shapes) {
        const std::string text = statusText(shape, 3 * readChunkSize, 8);
        for (const scanBuild build : scanBuilds()) {
            EXPECT_EQ(checksEveryBlockAfter(text, build), checksEvery)
                << static_cast<int>(shape) << ", scan build " << scanBuildName(build);
        }
    }
}

// Whether the fast path compares whole blocks of numbers of ten after `text`.
bool comparesWholeBlocksAfter(const std::string& text, scanBuild build) {
    return policyAfter(text, build).comparesWhole;
}

TEST(FastReader, ComparesWholeBlocksOnlyWhereTheLeadsOfManyNumbersPass) {
    // Numbers at the limits all begin with 214, which the first three digits do not settle;
    // ten-digit numbers from 1000000000 seldom do, and typical records have none. Typical
    // records after numbers at the limits go back to comparing each number on its own.
    const std::pair<statusShape, bool> shapes[] = {{statusShape::typical, false},
                                                   {statusShape::tenDigits, false},
                                                   {statusShape::limits, true},
                                                   {statusShape::mixedAll, true}};
    for (const auto& [shape, comparesWhole] : shapes) {
        const std::string text = statusText(shape, 3 * readChunkSize, 8);
        for (const scanBuild build : scanBuilds()) {
            EXPECT_EQ(comparesWholeBlocksAfter(text, build), comparesWhole)
                << static_cast<int>(shape) << ", scan build " << scanBuildName(build);
        }
    }
    const std::string text = statusText(statusShape::limits, 3 * readChunkSize, 8) +
                             statusText(statusShape::typical, 3 * readChunkSize, 8);
    for (const scanBuild build : scanBuilds()) {
        EXPECT_FALSE(comparesWholeBlocksAfter(text, build)) << scanBuildName(build);
    }
}

TEST(FastReader, ChecksEveryBlockToTheEndOfTheFileOnceItDoes) {
    // Typical records after the mix: the chunks of them need no check, yet the rest of the
    // file keeps the checks in full; the next read starts with the branches again.
    const std::string text = statusText(statusShape::mixedAll, 3 * readChunkSize, 8) +
                             statusText(statusShape::typical, 3 * readChunkSize, 8);
    for (const scanBuild build : scanBuilds()) {
        EXPECT_TRUE(checksEveryBlockAfter(text, build)) << scanBuildName(build);
        const std::string typical = statusText(statusShape::typical, 3 * readChunkSize, 8);
        EXPECT_FALSE(checksEveryBlockAfter(typical, build)) << scanBuildName(build);
    }
}

TEST(FastReader, ReadsANameOfManyChunks) {
    const std::string name = "홍" + std::string(5 * readChunkSize + 17, 'w');
    for (const std::string& bytes : {"80 120 3 1 " + name, "80 120 3 1 " + name + "\n5 6",
                                     typicalStatusText(100'000, 2) + name + " 1 2 3 4 x"}) {
        expectSameAsPlainReader(bytes, "a long name");
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnFilesCutAtEveryPosition) {
    // CR LF line ends, Korean names and numbers of several digits, so that the cuts fall
    // inside numbers, inside names, inside characters and between CR and LF.
    std::string text;
    for (std::uint32_t seed = 1; text.size() < 1500; ++seed) {
        std::string record = typicalStatusRecord(seed);
        for (std::size_t at = record.find('\n'); at != std::string::npos;
             at = record.find('\n', at + 2)) {
            record.insert(at, "\r");
        }
        text += record + (seed % 2 == 0 ? "홍길동\n" : "") + typicalStatusRecord(seed + 1000);
    }
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    ASSERT_NE(text.find('\xED'), std::string::npos);
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view cut = std::string_view(text).substr(0, size);
        const readResult expected = referenceRead(cut);
        ASSERT_EQ(readInPieces(cut, cut.size() + 1), expected) << "cut at " << size;
        for (const std::size_t piece : {size_t{64}, size_t{129}}) {
            ASSERT_EQ(readInPieces(cut, piece), expected) << "cut at " << size << ", " << piece;
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderOnGluedRecordsCutAtEveryPosition) {
    // Where the chunk holds the bytes, the byte-level reader takes a number's sign and first
    // three digits, and a name shorter than the field, in one step each. The chunk's end at
    // every place inside such items, numbers of one to five digits, and names of seven, eight
    // and nine bytes (the field's size and either side of it, one of them cut inside a
    // character) hold those steps to the byte-by-byte reading; the file ends in a sign
    // without its digit, which stops the reading. A file shorter than a block is the
    // byte-level reader's alone.
    constexpr const char* records[] = {"80+120-3+1guest",
                                       "1-22+333-4444abcdefg",
                                       "12345+0-00+7abcdefgh",
                                       "-9+99-999+9abcdefghi",
                                       "0+0+0+0홍길동",
                                       "5-6+7-8ab\x01c",
                                       "1+2+3+4 가나다라마",
                                       "+1-1+1-1x\t",
                                       "99-99-99-99a+1b-2",
                                       "7+8+9+1q",
                                       "-2147483648+2147483647-0+0n"};
    std::string text;
    for (std::size_t i = 0; text.size() < 600; ++i) {
        text += records[i % std::size(records)];
        text += i % 3 == 0 ? " " : "\n";
    }
    text += "3 4+5-\n1 2 3 4 x";
    ASSERT_EQ(referenceRead(text).status.waitingCount, 5);
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view cut = std::string_view(text).substr(0, size);
        const readResult expected = referenceRead(cut);
        for (const std::size_t piece : {size_t{1}, size_t{5}, size_t{9}, size_t{13}, size + 1}) {
            ASSERT_EQ(readInPieces(cut, piece), expected) << "cut at " << size << ", " << piece;
        }
    }
}

TEST(FastReader, AgreesWithThePlainReaderWhereverAnUnusualByteFalls) {
    // One byte changed, or a few inserted, at a time in an otherwise typical file: each may
    // stop the reading, lengthen a number past 32 bits or turn a separator into an item.
    const std::string typical = typicalStatusText(700, 7);
    for (std::size_t at = 0; at < typical.size(); ++at) {
        for (const char unusual : {'x', '-', '9', '\0', ' '}) {
            std::string bytes = typical;
            bytes[at] = unusual;
            const readResult expected = referenceRead(bytes);
            ASSERT_EQ(readInPieces(bytes, bytes.size()), expected) << unusual << " at " << at;
            ASSERT_EQ(readInPieces(bytes, 100), expected) << unusual << " at " << at;
        }
        for (const char* inserted : {"99999999999", "0000000000007", "+", "\r\n"}) {
            std::string bytes = typical;
            bytes.insert(at, inserted);
            const readResult expected = referenceRead(bytes);
            ASSERT_EQ(readInPieces(bytes, bytes.size()), expected) << inserted << " at " << at;
        }
    }
}

TEST(FastReader, StopsAtABadItemJustAcrossAChunkBoundary) {
    const std::string typical = typicalStatusText(3 * readChunkSize, 9);
    for (std::size_t at = readChunkSize - 40; at < readChunkSize + 40; ++at) {
        std::string bytes = typical;
        bytes.insert(at, " x ");
        expectSameAsPlainReader(bytes, ("a bad item at " + std::to_string(at)).c_str());
    }
}

TEST(FastReader, ReadsTheLastRecordOfALargeFileThroughTheProgram) {
    const scratchFolder scratch;
    const auto& folder = scratch.path;
    const std::string bytes = typicalStatusText(20'000'000, 11) + "77\n-5\n3\n1\n홍길동\n";
    writeFileAtomically(folder / "print2LCD.txt", bytes);
    // The last record's name, 홍길동, keeps the two syllables that fit.
    const std::string panel = expectedPanel("홍길", "-5", "77", "3", "1");

    runningProgram program = startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 10s));
    EXPECT_EQ(panelAt(&program, 0), panel);
    expectInterruptedQuietly(&program);
}

} // namespace
