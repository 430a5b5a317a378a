#include "BlockClasses.h"

// The classifier as the portable build compiles it: these run on every processor.
#define LCD_PANEL_SCAN_BUILD portableScan
#include "BlockClassifiers.h"

#include <algorithm>
#include <bit>

namespace {

constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);

using portableScan::isSpaceByte;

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

namespace {

// Whether an item starts at `byte`, after `from`: after whitespace, or glued to a number as the
// scan takes glued items (BlockClassifiers.h).
bool startsItem(const char* from, const char* byte) {
    using portableScan::isDigitByte;
    using portableScan::isSignByte;
    if (isSpaceByte(*byte)) {
        return false;
    }
    if (isSpaceByte(byte[-1])) {
        return true;
    }
    if (isDigitByte(*byte) || !isDigitByte(byte[-1]) || !portableScan::endsInLead(from, byte)) {
        return false;
    }
    return isSignByte(*byte) || portableScan::digitsFollowSign(from, byte);
}

// The bytes of the name that starts at `first`, after its first byte, which start nothing:
// [after, end) within [first, at).
struct nameTail {
    const char* after;
    const char* end;
};

nameTail tailOf(const char* from, const char* at, const char* first) {
    if (first == nullptr || first <= from || first >= at) {
        return {at, at};
    }
    return {first + 1, findSpace(first, at)};
}

// Those bytes within the block, as its bits.
std::uint64_t tailBitsOf(const nameTail* tail, const char* block) {
    const char* const first = std::max(tail->after, block);
    const char* const end = std::min(tail->end, block + blockBytes);
    if (first >= end) {
        return 0;
    }
    const auto width = static_cast<unsigned>(end - first);
    const std::uint64_t bits = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    return bits << (first - block);
}

} // namespace

// Back a block at a time while a whole block and the byte before it lie after `from`; then
// byte by byte.
const char* itemStartBefore(const char* from, const char* at, int count, const char* gluedName) {
    const nameTail tail = tailOf(from, at, gluedName);
    while (at - from > blockBytes) {
        const char* const block = at - blockBytes;
        const blockClasses classes = portableScan::classifyBlock(block);
        const std::uint64_t words = ~classes.space;
        const std::uint64_t wordBefore = isSpaceByte(block[-1]) ? 0 : 1;
        const std::uint64_t digitBefore = portableScan::isDigitByte(block[-1]) ? 1 : 0;
        std::uint64_t starts = words & ~(words << 1 | wordBefore);
        if ((words & ~classes.digit & (classes.digit << 1 | digitBefore)) != 0) {
            starts |= portableScan::gluedStarts(block, classes, from) & ~tailBitsOf(&tail, block);
        }
        const int found = std::popcount(starts);
        if (found >= count) {
            for (int skipped = 1; skipped < count && starts != 0; ++skipped) {
                starts &= ~(std::uint64_t{1} << (63 - std::countl_zero(starts)));
            }
            return block + (63 - std::countl_zero(starts));
        }
        count -= found;
        at = block;
    }
    for (const char* byte = at - 1; byte > from; --byte) {
        const bool inTail = byte >= tail.after && byte < tail.end;
        if (!inTail && startsItem(from, byte) && --count == 0) {
            return byte;
        }
    }
    return nullptr;
}
