// The scan's work on one 64-byte block as straight-line code, for a static model of a
// processor (llvm-mca, bench/mca_block.sh): a block whose numbers need neither check, as in
// typical records, and one checked in full, as every block of the mix is (the signs, and the
// runs of digits with the first three digits of ten-digit numbers judged; the rare comparison
// of all ten left out). Compiled into a namespace of its own, like each build of the scan.
#define LCD_PANEL_SCAN_BUILD mcaKernel
#include "scan/RecordScanCore.h"

namespace mcaKernel {

// Returns whether the block needs a check, as the loop's branches ask.
bool typicalBlock(recordScan* scan);
std::uint64_t checkedBlock(recordScan* scan);

bool typicalBlock(recordScan* scan) {
    const blockWords found = wordsOf(scan);
    const std::uint64_t digits = scan->classes.digit & found.numbers;
    // Both asked, without the branch that || would make.
    const bool signs = mayHoldSigns(scan, found.numbers & ~digits);
    const bool runs = mayRunLong(scan, digits);
    const bool needsCheck = (static_cast<unsigned>(signs) | static_cast<unsigned>(runs)) != 0;
    carryOver(scan, &found, digits);
    scan->block += blockBytes;
    scan->classes = classifyBlock(scan->block);
    return needsCheck;
}

std::uint64_t checkedBlock(recordScan* scan) {
    const blockWords found = wordsOf(scan);
    const std::uint64_t digits = scan->classes.digit & found.numbers;
    const longRuns runs = longDigitRuns(digits, digitsEndingBefore(scan->digitsBefore));
    const std::uint64_t trouble = signTrouble(scan, &found, digits) | runs.beyond |
                                  (runs.tenth & leadsOfBlock(scan->block - 9));
    carryOver(scan, &found, digits);
    scan->block += blockBytes;
    scan->classes = classifyBlock(scan->block);
    return trouble;
}

} // namespace mcaKernel
