// The scan built for x86-64 processors with AVX2, BMI1, BMI2 and POPCNT: the build gives this
// file those instructions, and RecordScan.cpp calls it only on a processor that has them.
// Everything it defines is in the namespace avx2Scan, so that the linker can never take one
// of its functions for another build's (a test holds its object file to that).
#define LCD_PANEL_SCAN_BUILD avx2Scan
#include "RecordScanCore.h"
#include "ScanBuilds.h"

namespace avx2Scan {

scanStop scanItems(recordScan* scan, const troubleHandOver* handOver) {
    return scanOn(scan, handOver);
}

blockClassifiers classifiers() {
    return classifiersOfThisBuild();
}

} // namespace avx2Scan
