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
            return at + std::countr_one(space);
        }
    }
    while (at != end && isSpaceByte(*at)) {
        ++at;
    }
    return at;
}

// Back a block at a time while a whole block and the byte before it lie after `from`; then
// byte by byte.
const char* itemStartBefore(const char* from, const char* at, int count) {
    while (at - from > blockBytes) {
        const char* const block = at - blockBytes;
        const std::uint64_t words = ~portableScan::classifyBlock(block).space;
        const std::uint64_t wordBefore = isSpaceByte(block[-1]) ? 0 : 1;
        std::uint64_t starts = words & ~(words << 1 | wordBefore);
        const int found = std::popcount(starts);
        if (found >= count) {
            for (int skipped = 1; skipped < count; ++skipped) {
                starts &= ~(std::uint64_t{1} << (63 - std::countl_zero(starts)));
            }
            return block + (63 - std::countl_zero(starts));
        }
        count -= found;
        at = block;
    }
    for (const char* byte = at - 1; byte > from; --byte) {
        if (!isSpaceByte(*byte) && isSpaceByte(byte[-1]) && --count == 0) {
            return byte;
        }
    }
    return nullptr;
}
