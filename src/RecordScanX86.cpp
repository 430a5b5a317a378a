// The scan built for x86-64 processors with AVX2, BMI1, BMI2 and POPCNT: the build gives
// this file those instructions, and RecordScan.cpp calls it only on a processor that has them.
#include "RecordScanCore.h"

scanStop scanItemsX86(recordScan* scan) {
    return scanCore::scanItems(scan);
}

blockClasses classifyBlockX86(const char* block) {
    return classifyBlock(block);
}

std::uint64_t signsOfBlockX86(const char* block) {
    return signsOfBlock(block);
}

std::uint64_t leadsOfBlockX86(const char* first) {
    return leadsOfBlock(first);
}
