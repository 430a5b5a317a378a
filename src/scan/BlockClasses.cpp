/*
 * Searches a stretch of bytes for whitespace, for its end or for item starts, by 64-byte bitmaps
 * from the portable classifier, then byte by byte where no whole block is left.
 */
#include "BlockClasses.h"

// The classifier as the portable build compiles it: these run on every processor.
#define LCD_PANEL_SCAN_BUILD portableScan
#include "BlockClassifiers.h"

#include <bit>

namespace {

constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);

using formatRules::isSpaceByte;

} // namespace

const char* findSpace(const char* at, const char* end) {
    // The classifier loads all 64 bytes, so a shorter tail must go to the loop below.
    for (; end - at >= blockBytes; at += blockBytes) {
        const std::uint64_t space = portableScan::classifyBlock(at).space;
        if (space != 0) {
            return at + std::countr_zero(space);
        }
    }
    while (at != end && !isSpaceByte(*at)) {
        ++at;
    }
    return at;
}

const char* findNonSpace(const char* at, const char* end) {
    for (; end - at >= blockBytes; at += blockBytes) {
        const std::uint64_t space = portableScan::classifyBlock(at).space;
        if (space != ~std::uint64_t{0}) {
            // The low ones are the leading whitespace: a block starting "\t\t7" has low bits 011,
            // giving at + 2.
            return at + std::countr_one(space);
        }
    }
    while (at != end && isSpaceByte(*at)) {
        ++at;
    }
    return at;
}

const char* itemStartBefore(const char* from, const char* at, int count) {
    return portableScan::lookBack(from, at, count);
}
