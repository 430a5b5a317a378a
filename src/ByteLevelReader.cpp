// The byte-level reader: the reading of the format itself, item by item, from any byte on. It
// reads every byte the scan does not vouch for, and the last items before each of the scan's
// stops, which leaves it where reading every item would have.
#include "FormatRules.h"
#include "NameCut.h"
#include "StatusReaderParts.h"
#include "scan/RecordScan.h"

#include <cstring>

namespace {

using formatRules::isDigitByte;
using formatRules::isSignByte;
using formatRules::isSpaceByte;
using formatRules::largestMagnitude;
using formatRules::nameItem;

static_assert(nameItem == 4,
              "a number for each of the four fields of printerStatus, then the name");

// The numbers' fields in the record's order, for a field by its item without a branch.
constexpr std::int32_t printerStatus::*numberFields[nameItem] = {
    &printerStatus::remainingInk, &printerStatus::remainingPaper, &printerStatus::waitingCount,
    &printerStatus::currentState};

// The bytes of a name after the first userNameSize, up to the whitespace after it: a long name
// is crossed a block at a time.
const char* skipName(const char* at, const char* end) {
    while (at != end && !isSpaceByte(*at)) {
        if (end - at >= 64) {
            return findSpace(at, end);
        }
        ++at;
    }
    return at;
}

} // namespace

void stop(statusParser* parser) {
    parser->phase = readPhase::stopped;
}

void storeNumber(statusParser* parser) {
    const auto value = static_cast<std::int64_t>(parser->magnitude);
    parser->status->*numberFields[parser->item] =
        static_cast<std::int32_t>(parser->negative ? -value : value);
    parser->item += 1;
    parser->phase = readPhase::between;
}

void storeName(statusParser* parser) {
    const std::size_t length =
        parser->wordLength < userNameSize ? parser->wordLength : keptNameLength(parser->word);
    std::memset(parser->name, 0, userNameSize);
    std::memcpy(parser->name, parser->word, length);
    parser->item = 0;
    parser->phase = readPhase::between;
}

// One loop for every phase, with the state in locals: each byte costs a comparison or two and,
// in a number, a multiply-add. A digit that takes a number past the largest magnitude of its
// sign, a number's first byte that is neither a sign nor a digit, or a sign without its digit,
// stops the reading, so the number stored always fits.
const char* readOn(statusParser* parser, const char* at, const char* end, const char* notBefore) {
    readPhase phase = parser->phase;
    int item = parser->item;
    bool negative = parser->negative;
    std::uint64_t magnitude = parser->magnitude;
    // Where the reading pauses: at `end`, or between items at `notBefore` or after it.
    const auto pause = [&]() {
        parser->phase = phase;
        parser->item = item;
        parser->negative = negative;
        parser->magnitude = magnitude;
        return at;
    };
    for (;;) {
        switch (phase) {
        case readPhase::between:
            while (at != end && isSpaceByte(*at)) {
                if (at >= notBefore) {
                    return pause();
                }
                ++at;
            }
            if (at == end) {
                return pause();
            }
            if (item == nameItem) {
                parser->wordLength = 0;
                phase = readPhase::word;
                break;
            }
            magnitude = 0;
            negative = *at == formatRules::minusSign;
            if (isDigitByte(*at)) {
                phase = readPhase::digits;
                break;
            }
            if (!isSignByte(*at)) {
                stop(parser);
                return end;
            }
            ++at;
            phase = readPhase::sign;
            [[fallthrough]];
        case readPhase::sign:
            if (at == end) {
                return pause();
            }
            if (!isDigitByte(*at)) {
                stop(parser);
                return end;
            }
            phase = readPhase::digits;
            [[fallthrough]];
        case readPhase::digits: {
            const std::uint64_t limit = largestMagnitude(negative);
            while (at != end && isDigitByte(*at)) {
                magnitude =
                    magnitude * 10 + static_cast<std::uint64_t>(*at - formatRules::firstDigit);
                if (magnitude > limit) {
                    stop(parser);
                    return end;
                }
                ++at;
            }
            if (at == end) {
                return pause();
            }
            const auto value = static_cast<std::int64_t>(magnitude);
            parser->status->*numberFields[item] =
                static_cast<std::int32_t>(negative ? -value : value);
            item += 1;
            phase = readPhase::between;
            break;
        }
        case readPhase::word: {
            // The first bytes are kept; of the rest, only the end matters.
            std::size_t length = parser->wordLength;
            while (at != end && length < userNameSize && !isSpaceByte(*at)) {
                parser->word[length++] = *at++;
            }
            parser->wordLength = length;
            at = skipName(at, end);
            if (at == end) {
                return pause();
            }
            storeName(parser);
            item = 0;
            phase = readPhase::between;
            break;
        }
        case readPhase::stopped:
            return end;
        }
    }
}

void replay(statusParser* parser, const char* from, int item, const char* to) {
    parser->item = item;
    parser->phase = readPhase::between;
    readOn(parser, from, to, to);
}

const char* readPastWord(statusParser* parser, const char* at, const char* end) {
    return readOn(parser, at, end, at + 1);
}

const char* readStretch(statusParser* parser, const char* at, const char* end, std::size_t length) {
    const char* const until = static_cast<std::size_t>(end - at) < length ? end : at + length;
    return readOn(parser, at, end, until);
}
