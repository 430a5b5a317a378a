// trace-block TEXT [ITEM]: the bitmaps the scan makes of the first 64 bytes of TEXT, with ITEM
// (0 to 4, 0 if left out) due at its first word start, one line each, byte i in column i; and
// what the block leaves to the next. The block is taken as the first of a scan, after
// whitespace; TEXT is padded with spaces to the bytes the checks may read. docs/design.md
// shows its output, and its test holds the two to each other.
#define LCD_PANEL_SCAN_BUILD traceScan
#include "scan/RecordScanCore.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace traceScan;

// A byte as it shows in a column: whitespace as '_', what is not printable ASCII as '?'.
char shown(char byte) {
    if (formatRules::isSpaceByte(byte)) {
        return '_';
    }
    return byte > ' ' && byte < 0x7F ? byte : '?';
}

void printBits(const char* label, std::uint64_t bits) {
    std::printf("%-12s ", label);
    for (int bit = 0; bit < 64; ++bit) {
        std::putchar(((bits >> bit) & 1U) != 0 ? '1' : '.');
    }
    std::putchar('\n');
}

void printBytes(const char* block) {
    std::printf("%-12s ", "bytes");
    for (int at = 0; at < 64; ++at) {
        std::putchar(shown(block[at]));
    }
    std::putchar('\n');
}

// One block: its bitmaps, and where the scan stops in it or what it carries to the next.
// Returns whether the scan goes on.
bool traceBlock(recordScan* scan) {
    const char* const block = scan->block;
    const blockWords found = wordsOf(scan);
    const std::uint64_t digits = scan->classes.digit & found.numbers;
    const longRuns runs = longDigitRuns(digits, digitsEndingBefore(scan->digitsBefore));
    const bool nearStart = block - scan->syncedAt < 9;
    const std::uint64_t trouble =
        signTrouble(scan, &found, digits) | runTrouble(scan, digits, nearStart);
    std::uint64_t sum = 0;
    __builtin_add_overflow(found.words, found.nameStarts | scan->inName, &sum);

    printBytes(block);
    printBits("space", scan->classes.space);
    printBits("digit", scan->classes.digit);
    printBits("words", found.words);
    printBits("word starts", found.wordStarts);
    printBits("name starts", found.nameStarts);
    printBits("added", sum);
    printBits("name bytes", found.nameBytes);
    printBits("numbers", found.numbers);
    printBits("digits", digits);
    printBits("signs", signsOfBlock(block));
    printBits("tenth digit", runs.tenth);
    printBits("beyond ten", runs.beyond);
    printBits("trouble", trouble);
    if (trouble != 0) {
        const scanStop stop = rejectIn(scan, &found, trouble);
        std::printf("stops at byte %d, where the word of the first trouble starts, item %d\n",
                    static_cast<int>(stop.at - block), stop.item);
        return false;
    }
    carryOver(scan, &found, digits);
    std::printf("carried: item %d due next, in a word %d, in a name %d\n", scan->item,
                static_cast<int>(scan->inWord), static_cast<int>(scan->inName));
    scan->block += blockBytes;
    scan->classes = classifyBlock(scan->block);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: trace-block TEXT [ITEM]\n", stderr);
        return 2;
    }
    int item = 0;
    if (argc == 3) {
        const std::string_view given = argv[2];
        const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), item);
        if (error != std::errc{} || end != given.data() + given.size()) {
            item = -1;
        }
    }
    if (item < 0 || item >= itemsPerRecord) {
        std::fputs("trace-block: ITEM is 0 to 4\n", stderr);
        return 2;
    }
    // The scan begins at whitespace: one space before the first block, and room after the
    // last for the checks' reads past its end.
    const std::string given = argv[1];
    const std::size_t blocks = given.empty() ? 1 : (given.size() + blockBytes - 1) / blockBytes;
    std::string text = " " + given;
    text.resize(1 + (blocks + 1) * scanBlockSize, ' ');

    recordScan scan{};
    scan.block = text.data() + 1;
    scan.end = text.data() + text.size();
    scan.scanStart = scan.block;
    setUp(&scan, text.data(), item);
    scan.classes = classifyBlock(scan.block);
    for (std::size_t block = 0; block < blocks; ++block) {
        std::printf("block %zu\n", block);
        if (!traceBlock(&scan)) {
            break;
        }
    }
    return 0;
}
