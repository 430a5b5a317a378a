// The entry points of the scan, and the choice of the build of it that runs.
#include "RecordScan.h"

#include "RecordScanCore.h"

#if defined(__x86_64__)
#include <cpuid.h>

// The build of the scan for x86-64 processors with AVX2, BMI1, BMI2, POPCNT and LZCNT.
scanStop scanItemsX86(recordScan* scan);

namespace {

// Before Zen 3 (family 19h), AMD processors run pdep in slow microcode: the portable build
// is faster there.
bool hasSlowBitDeposit() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!__builtin_cpu_is("amd") || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const unsigned family = ((eax >> 8) & 0xFU) + ((eax >> 20) & 0xFFU);
    return family < 0x19;
}

// LZCNT has a feature bit of its own, which not every compiler's feature test knows.
bool hasLeadingZeroCount() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(0x80000001U, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1U << 5)) != 0;
}

bool runsTheX86Build() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           hasLeadingZeroCount() && !hasSlowBitDeposit();
}

} // namespace
#endif

scanBuild bestScanBuild() {
#if defined(__x86_64__)
    if (runsTheX86Build()) {
        return scanBuild::x86;
    }
#endif
    return scanBuild::portable;
}

bool runsScanBuild(scanBuild build) {
#if defined(__x86_64__)
    return build == scanBuild::portable || runsTheX86Build();
#else
    return build == scanBuild::portable;
#endif
}

bool beginScan(recordScan* scan, scanBuild build, const char* at, const char* end, int item) {
    if (end - at < scanCore::blockBytes) {
        return false;
    }
    scan->build = build;
    scan->end = end;
    scan->block = at;
    scan->classes = classifyBlock(at);
    scanCore::setUp(scan, at, item);
    return true;
}

scanStop scanItems(recordScan* scan) {
#if defined(__x86_64__)
    if (scan->build == scanBuild::x86) {
        return scanItemsX86(scan);
    }
#endif
    return scanCore::scanItems(scan);
}

bool resumeScan(recordScan* scan, const char* at, int item) {
    if (at >= scan->block && at - scan->block < scanCore::blockBytes) {
        // The block is classified already: the bytes before `at` are taken as whitespace.
        const std::uint64_t before = scanCore::bitsBelow(at - scan->block);
        scan->classes.space |= before;
        scan->classes.digit &= ~before;
        scan->classes.sign &= ~before;
    } else {
        if (scan->end - at < scanCore::blockBytes) {
            return false;
        }
        scan->block = at;
        scan->classes = classifyBlock(at);
    }
    scanCore::setUp(scan, at, item);
    return true;
}
