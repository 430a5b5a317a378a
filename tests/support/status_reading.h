// The project's reader driven the ways the tests and the fuzz target drive it: fed in pieces
// of chosen lengths, or through a stream. Each reads into a name field with a guard byte after
// it and gives no result when the field was written past or left unterminated, so that the
// comparison with the expected result fails.
#pragma once

#include "LCDInterface.h"
#include "reference_reader.h"
#include "scan/RecordScan.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The name field with one byte more, to see a write past its end.
struct guardedName {
    char bytes[userNameSize + 1];
};

guardedName freshGuardedName();

// What the reader left in `status` and `name`, if it kept within the field and ended the name.
std::optional<readResult> guardedResult(const printerStatus& status, const guardedName& name);

// Feeds `bytes` to the reader in pieces, the i-th of lengths[i % lengths.size()] bytes (the
// last one shorter); a length of 0 feeds an empty piece. At least one length is not 0. The
// fast path starts with every block's numbers checked in full if `checksEvery`, as it does
// after a chunk whose blocks needed the checks by turns.
std::optional<readResult> readInPieces(std::string_view bytes, std::span<const std::size_t> lengths,
                                       scanBuild build = bestScanBuild(), bool checksEvery = false);

// In pieces of `piece` bytes, the last one shorter.
std::optional<readResult> readInPieces(std::string_view bytes, std::size_t piece,
                                       scanBuild build = bestScanBuild(), bool checksEvery = false);

// Through readStatus, from a stream over a copy of the bytes.
std::optional<readResult> readThroughStream(std::string_view bytes);
