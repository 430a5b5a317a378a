// How the fast path reads ahead: what it carries from one chunk to the next. FastPath.cpp makes
// and updates it (freshFastPath, readFast); the build is the caller's choice (readStatusFrom),
// and the tests set either field to hold each way of reading to the other.
#pragma once

#include "scan/RecordScan.h"

struct fastPathPolicy {
    scanBuild build;  // the build of the scan
    bool checksEvery; // every block's numbers checked in full, as the chunks before needed
    // Numbers of ten that may be too large compared at every place of a block at once, where
    // the build can, as the chunks before made worth it.
    bool comparesWhole;
};
