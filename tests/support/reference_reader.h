// A reader of the status file written for plainness rather than speed: the whole input in
// memory, one item at a time. The project's reader must agree with it on every input.
#pragma once

#include "LCDInterface.h"
#include "RecordScan.h"

#include <ostream>
#include <string>
#include <string_view>

struct readResult {
    printerStatus status;
    std::string name; // the name's text as the panel gets it: up to its first NUL
};

bool operator==(const readResult& a, const readResult& b);
void PrintTo(const readResult& result, std::ostream* out);

readResult referenceRead(std::string_view bytes);

// The project's reader over the same bytes, fed in pieces of at most `piece` bytes, with the
// given build of its fast path. It lives in
// piece_reader.cpp, the one part that needs GoogleTest, so the fuzzer can link the plain reader
// alone.
readResult readInPieces(std::string_view bytes, std::size_t piece,
                        scanBuild build = bestScanBuild());
