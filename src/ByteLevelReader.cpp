// The byte-level reader: the reading of the format itself, item by item, from any byte on. It
// reads every byte the scan does not vouch for, and the last items before each of the scan's
// stops, which leaves it where reading every item would have.
#include "BlockClasses.h"
#include "FormatRules.h"
#include "NameCut.h"
#include "StatusReaderParts.h"

#include <cstring>

namespace {

using formatRules::isDigitByte;
using formatRules::isSignByte;
using formatRules::isSpaceByte;
using formatRules::largestMagnitude;
using formatRules::nameItem;

static_assert(nameItem == 4,
              "a number for each of the four fields of printerStatus, then the name");

std::int32_t* numberField(printerStatus* status, int item) {
    switch (item) {
    case 0:
        return &status->remainingInk;
    case 1:
        return &status->remainingPaper;
    case 2:
        return &status->waitingCount;
    default:
        return &status->currentState;
    }
}

void startItem(statusParser* parser, char c) {
    if (parser->item == nameItem) {
        parser->wordLength = 0;
        parser->phase = readPhase::word;
    } else if (isSignByte(c)) {
        parser->negative = c == formatRules::minusSign;
        parser->magnitude = 0;
        parser->phase = readPhase::sign;
    } else if (isDigitByte(c)) {
        parser->negative = false;
        parser->magnitude = 0;
        parser->phase = readPhase::digits;
    } else {
        stop(parser);
    }
}

// Each step consumes what it can of [at, end) and returns where it left off.
const char* skipSpace(statusParser* parser, const char* at, const char* end) {
    at = findNonSpace(at, end);
    if (at == end) {
        return at;
    }
    startItem(parser, *at);
    // A sign is consumed here; a digit or a name's first byte is left to its own step.
    return parser->phase == readPhase::sign ? at + 1 : at;
}

// A digit that takes the number past the largest magnitude of its sign stops the reading, so the
// number stored always fits.
const char* takeDigits(statusParser* parser, const char* at, const char* end) {
    const std::uint64_t limit = largestMagnitude(parser->negative);
    std::uint64_t magnitude = parser->magnitude;
    while (at != end && isDigitByte(*at)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at - formatRules::firstDigit);
        if (magnitude > limit) {
            stop(parser);
            return end;
        }
        ++at;
    }
    parser->magnitude = magnitude;
    if (at != end) {
        storeNumber(parser);
    }
    return at;
}

const char* takeWord(statusParser* parser, const char* at, const char* end) {
    // The first bytes are kept; of the rest, only the end matters.
    while (at != end && !isSpaceByte(*at) && parser->wordLength < userNameSize) {
        parser->word[parser->wordLength++] = *at++;
    }
    at = findSpace(at, end);
    if (at != end) {
        storeName(parser);
    }
    return at;
}

} // namespace

void stop(statusParser* parser) {
    parser->phase = readPhase::stopped;
}

void storeNumber(statusParser* parser) {
    const auto value = static_cast<std::int64_t>(parser->magnitude);
    *numberField(parser->status, parser->item) =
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

const char* step(statusParser* parser, const char* at, const char* end) {
    switch (parser->phase) {
    case readPhase::between:
        return skipSpace(parser, at, end);
    case readPhase::sign:
        if (!isDigitByte(*at)) {
            stop(parser);
            return end;
        }
        parser->phase = readPhase::digits;
        return at;
    case readPhase::digits:
        return takeDigits(parser, at, end);
    case readPhase::word:
        return takeWord(parser, at, end);
    case readPhase::stopped:
        break;
    }
    return end;
}

void replay(statusParser* parser, const char* from, int item, const char* to) {
    parser->item = item;
    parser->phase = readPhase::between;
    while (from != to) {
        from = step(parser, from, to);
    }
}

const char* readPastWord(statusParser* parser, const char* at, const char* end) {
    do {
        at = step(parser, at, end);
    } while (at != end && parser->phase != readPhase::stopped &&
             !atWhitespaceBetweenItems(parser, at));
    return at;
}

const char* readStretch(statusParser* parser, const char* at, const char* end, std::size_t length) {
    const char* const until = static_cast<std::size_t>(end - at) < length ? end : at + length;
    while (at < until && parser->phase != readPhase::stopped) {
        at = step(parser, at, until);
    }
    while (at != end && parser->phase != readPhase::stopped &&
           !atWhitespaceBetweenItems(parser, at)) {
        at = step(parser, at, end);
    }
    return at;
}
