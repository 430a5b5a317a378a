#include "BlockClasses.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

const char* findSpace(const char* at, const char* end) {
    for (; end - at >= static_cast<std::ptrdiff_t>(scanBlockSize); at += scanBlockSize) {
        const std::uint64_t space = classifyBlock(at).space;
        if (space != 0) {
            return at + std::countr_zero(space);
        }
    }
    while (at != end && !isSpace(*at)) {
        ++at;
    }
    return at;
}

const char* findNonSpace(const char* at, const char* end) {
    for (; end - at >= static_cast<std::ptrdiff_t>(scanBlockSize); at += scanBlockSize) {
        const std::uint64_t space = classifyBlock(at).space;
        if (space != ~std::uint64_t{0}) {
            return at + std::countr_one(space);
        }
    }
    while (at != end && isSpace(*at)) {
        ++at;
    }
    return at;
}
