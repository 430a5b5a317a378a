// The portable build of the scan, for every processor: the compilers' generic vectors (SSE2
// on the baseline x86-64, NEON on ARM, plain words elsewhere).
#define LCD_PANEL_SCAN_BUILD portableScan
#include "RecordScanCore.h"
#include "ScanBuilds.h"

namespace portableScan {

scanStop scanItems(recordScan* scan, const troubleHandOver* handOver) {
    return scanOn(scan, handOver);
}

blockClassifiers classifiers() {
    return classifiersOfThisBuild();
}

blockClassifiers gatheredByMultiply() {
    return {
        [](const char* block) { return classifyBlockPortable(block); },
        [](const char* block) { return signsOfBlockPortable(block); },
        [](const char* block) { return zerosOfBlockPortable(block); },
        [](const char* first) { return leadsOfBlockPortable(first); },
        [](const char* first) { return aboveLargestOfBlockPortable(first); },
        [](std::uint64_t wordStarts, int item) { return nameStarts(wordStarts, item); },
    };
}

} // namespace portableScan
