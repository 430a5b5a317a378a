// The entry points of each build of the scan, each in the build's own namespace, for the
// dispatch in RecordScan.cpp. A build that needs instructions the baseline processor lacks is
// compiled with them in a source of its own, and shares no function with the other builds.
#pragma once

#include "RecordScan.h"

namespace portableScan {
scanStop scanItems(recordScan* scan, const troubleHandOver* handOver);
blockClassifiers classifiers();
blockClassifiers gatheredByMultiply();
} // namespace portableScan

#if LCD_PANEL_SCAN_AVX2
// For x86-64 processors with AVX2, BMI1, BMI2 and POPCNT; called only where they are.
namespace avx2Scan {
scanStop scanItems(recordScan* scan, const troubleHandOver* handOver);
blockClassifiers classifiers();
} // namespace avx2Scan
#endif
