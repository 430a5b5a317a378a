// Which build of the scan the reader takes, held to what the processor itself says it has:
// asked here with cpuid, not through the compilers' tests that the program uses. Where CI runs
// the suite on a processor model of its choice (under qemu-user), it names the build it
// expects in LCD_PANEL_EXPECTED_SCAN_BUILD, so that the baseline path is known to have run.
#include "scan/RecordScan.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__x86_64__) && LCD_PANEL_SCAN_AVX2
#include <cpuid.h>
#endif

namespace {

// Only a program that holds the AVX2 build asks whether the processor runs it.
#if defined(__x86_64__) && LCD_PANEL_SCAN_AVX2
bool bit(unsigned word, int index) {
    return ((word >> index) & 1U) != 0;
}

// AVX2 needs the operating system to save the vector registers too (OSXSAVE, and XCR0's SSE
// and AVX state).
bool osSavesVectorState() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || !bit(ecx, 27)) {
        return false;
    }
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6U) == 6U;
}

// AMD families 15h and 17h, whose pdep is slow microcode.
bool hasSlowBitDeposit() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __get_cpuid(0, &eax, &ebx, &ecx, &edx);
    const bool amd = ebx == 0x68747541U && edx == 0x69746E65U && ecx == 0x444D4163U; // AuthenticAMD
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    const unsigned base = (eax >> 8) & 0xFU;
    const unsigned family = base == 0xFU ? base + ((eax >> 20) & 0xFFU) : base;
    return amd && (family == 0x15 || family == 0x17);
}

bool processorRunsAvx2Build() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool popcnt = bit(ecx, 23);
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool avx2 = bit(ebx, 5);
    const bool bmi1 = bit(ebx, 3);
    const bool bmi2 = bit(ebx, 8);
    return popcnt && avx2 && bmi1 && bmi2 && osSavesVectorState() && !hasSlowBitDeposit();
}
#endif

// The build the program should take: the fastest one it holds that this processor runs well.
scanBuild expectedBuild() {
#if LCD_PANEL_SCAN_AVX2
    if (processorRunsAvx2Build()) {
        return scanBuild::avx2;
    }
#endif
    return scanBuild::portable;
}

TEST(ScanBuild, TheReaderTakesTheFastestBuildThatTheProcessorRuns) {
    const scanBuild chosen = bestScanBuild();
    std::printf("the scan's build on this processor: %s\n", scanBuildName(chosen));
    RecordProperty("scan_build", scanBuildName(chosen));
    EXPECT_EQ(scanBuildName(chosen), std::string(scanBuildName(expectedBuild())));
    EXPECT_TRUE(runsScanBuild(chosen));
    if (const char* wanted = std::getenv("LCD_PANEL_EXPECTED_SCAN_BUILD")) {
        EXPECT_STREQ(scanBuildName(chosen), wanted);
    }
}

TEST(ScanBuild, RunsNoBuildThatNeedsWhatTheProcessorLacks) {
    for (const scanBuild build : allScanBuilds) {
        bool runs = build == scanBuild::portable;
#if defined(__x86_64__) && LCD_PANEL_SCAN_AVX2
        runs = runs || (build == scanBuild::avx2 && processorRunsAvx2Build());
#endif
        EXPECT_EQ(runsScanBuild(build), runs) << scanBuildName(build);
    }
}

} // namespace
