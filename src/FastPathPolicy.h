// How the fast path reads ahead: what it carries from one chunk to the next. FastPath.cpp alone
// updates it; the build is the caller's choice (readStatusFrom, the tests).
#pragma once

#include "RecordScan.h"

struct fastPathPolicy {
    scanBuild build;  // the build of the scan
    bool checksEvery; // every block's numbers checked in full, as the chunks before needed
};
