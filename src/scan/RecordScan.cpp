// The entry points of the scan, and the choice of the build of it that runs.
#include "RecordScan.h"

#include "ScanBuilds.h"

// What the entry points share with the builds, the portable build's copy.
#define LCD_PANEL_SCAN_BUILD portableScan
#include "RecordScanCore.h"

namespace {

#if LCD_PANEL_SCAN_AVX2
// AMD processors of families 15h (Excavator) and 17h (Zen 1 and 2) have BMI2 but run pdep in
// slow microcode: the portable build is faster there. Zen 3 (19h) and later run it fast. The
// tests are the compilers', which read the processor once, at start-up; cpuid itself would
// cost a trap to the hypervisor in every cycle on a virtual machine.
bool hasSlowBitDeposit() {
    return __builtin_cpu_is("amd") &&
           (__builtin_cpu_is("amdfam15h") || __builtin_cpu_is("amdfam17h"));
}

bool runsTheAvx2Build() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           !hasSlowBitDeposit();
}
#endif

} // namespace

scanBuild bestScanBuild() {
#if LCD_PANEL_SCAN_AVX2
    if (runsTheAvx2Build()) {
        return scanBuild::avx2;
    }
#endif
    return scanBuild::portable;
}

bool runsScanBuild(scanBuild build) {
    switch (build) {
    case scanBuild::portable:
        return true;
    case scanBuild::avx2:
#if LCD_PANEL_SCAN_AVX2
        return runsTheAvx2Build();
#else
        return false;
#endif
    }
    return false;
}

const char* scanBuildName(scanBuild build) {
    switch (build) {
    case scanBuild::portable:
        return "portable";
    case scanBuild::avx2:
        return "avx2";
    }
    return "unknown";
}

blockClassifiers classifiersOf(scanBuild build) {
#if LCD_PANEL_SCAN_AVX2
    if (build == scanBuild::avx2) {
        return avx2Scan::classifiers();
    }
#endif
    (void)build;
    return portableScan::classifiers();
}

blockClassifiers portableClassifiers() {
    return portableScan::gatheredByMultiply();
}

bool beginScan(recordScan* scan, scanBuild build, const char* at, const char* end, int item,
               bool checksEvery, bool comparesWhole) {
    if (end - at < portableScan::blockBytes) {
        return false;
    }
    scan->build = build;
    scan->end = end;
    scan->block = at;
    scan->classes = classifiersOf(build).classify(at);
    scan->checksEvery = checksEvery;
    scan->comparesWhole = comparesWhole;
    scan->leadsPassed = 0;
    scan->scanStart = at;
    const std::ptrdiff_t sampled = sampledBlocks * portableScan::blockBytes;
    scan->sampleEnd = end - at < sampled ? end : at + sampled;
    scan->signRuns = 0;
    scan->runRuns = 0;
    scan->lastSignCheck = 0;
    scan->lastRunCheck = 0;
    portableScan::setUp(scan, at, item);
    return true;
}

scanStop scanItems(recordScan* scan, const troubleHandOver* handOver) {
#if LCD_PANEL_SCAN_AVX2
    if (scan->build == scanBuild::avx2) {
        return avx2Scan::scanItems(scan, handOver);
    }
#endif
    return portableScan::scanItems(scan, handOver);
}

// The program resumes here only after a resync, at most once a 4 KiB run of whitespace (a
// rejected word is resumed from inside the scan): the portable build's classes, which are every
// build's, serve.
bool resumeScan(recordScan* scan, const char* at, int item) {
    return portableScan::resumeAt(scan, at, item);
}
