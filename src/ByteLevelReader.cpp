// The byte-level reader: the reading of the format itself, item by item, from any byte on. It
// reads every byte the scan does not vouch for, and the last items before each of the scan's
// stops, which leaves it where reading every item would have.
#include "FormatRules.h"
#include "NameCut.h"
#include "StatusReaderParts.h"
#include "scan/RecordScan.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using formatRules::isDigitByte;
using formatRules::isSignByte;
using formatRules::isSpaceByte;
using formatRules::largestMagnitude;
using formatRules::nameItem;

static_assert(nameItem == 4,
              "a number for each of the four fields of printerStatus, then the name");

// What a byte is to the reader, by one lookup: whitespace, a digit, a sign, or anything else.
enum byteClass : std::uint8_t { otherByte, spaceByte, digitByte, signByte };

struct byteClassTable {
    byteClass of[256];
};

constexpr byteClassTable makeByteClasses() {
    byteClassTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<char>(byte);
        table.of[byte] = isSpaceByte(c)   ? spaceByte
                         : isDigitByte(c) ? digitByte
                         : isSignByte(c)  ? signByte
                                          : otherByte;
    }
    return table;
}

constexpr byteClassTable byteClasses = makeByteClasses();

byteClass classOf(const char* at) {
    return byteClasses.of[static_cast<unsigned char>(*at)];
}

// A byte's value as a digit: 0 to 9 for a digit, and above 9 for any other byte.
unsigned digitValue(const char* at) {
    return static_cast<unsigned>(static_cast<unsigned char>(*at)) -
           static_cast<unsigned>(formatRules::firstDigit);
}

// The bytes of a name after the first userNameSize, up to the whitespace after it: a long name
// is crossed a block at a time.
const char* skipName(const char* at, const char* end) {
    while (at != end && classOf(at) != spaceByte) {
        if (end - at >= 64) {
            return findSpace(at, end);
        }
        ++at;
    }
    return at;
}

// Writers' numbers are short and their names shorter than the field, and their lengths vary
// from item to item: a loop over their bytes would end where the processor did not foresee, at
// the cost of a dozen bytes' work each time. Where the chunk holds enough bytes after them, a
// number's first digits and a name's first bytes are read as a fixed count of bytes instead,
// with no branch on each.

// The count of bytes from `at` on that are not whitespace, up to `most`.
template <std::size_t most> std::size_t wordBytes(const char* at) {
    std::size_t length = 0;
    std::size_t going = 1;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < most; ++i) {
        going &= classOf(at + i) != spaceByte ? 1U : 0U;
        length += going;
    }
    return length;
}

// The name's first bytes into the parser's `word`, up to userNameSize, and the rest skipped, up
// to the whitespace after it or to `end`.
[[gnu::always_inline]] inline const char* takeName(statusParser* parser, const char* at,
                                                   const char* end) {
    std::size_t length = parser->wordLength;
    if (length == 0 && static_cast<std::size_t>(end - at) > userNameSize) {
        std::memcpy(parser->word, at, userNameSize);
        length = wordBytes<userNameSize>(at);
        at += length;
    } else {
        while (at != end && length < userNameSize && classOf(at) != spaceByte) {
            parser->word[length++] = *at++;
        }
    }
    parser->wordLength = length;
    return skipName(at, end);
}

// The name field holds the name's first bytes, the cut ones left out, and zeros after them:
// written as one word of the field's eight bytes.
static_assert(userNameSize == sizeof(std::uint64_t));

void writeName(char* field, const char* word, std::size_t length) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, word, sizeof bytes);
    if (length < userNameSize) {
        const std::uint64_t kept = (std::uint64_t{1} << (8 * length)) - 1;
        if constexpr (std::endian::native == std::endian::little) {
            bytes &= kept;
        } else {
            bytes &= ~(~std::uint64_t{0} >> (8 * length));
        }
    }
    std::memcpy(field, &bytes, sizeof bytes);
}

// The fields of the numbers, in the record's order.
struct numberFields {
    std::int32_t* at[nameItem];
};

numberFields fieldsOf(printerStatus* status) {
    return {{&status->remainingInk, &status->remainingPaper, &status->waitingCount,
             &status->currentState}};
}

} // namespace

void stop(statusParser* parser) {
    parser->phase = readPhase::stopped;
}

void storeNumber(statusParser* parser) {
    const auto value = static_cast<std::int64_t>(parser->magnitude);
    *fieldsOf(parser->status).at[parser->item] =
        static_cast<std::int32_t>(parser->negative ? -value : value);
    parser->item += 1;
    parser->phase = readPhase::between;
}

void storeName(statusParser* parser) {
    const std::size_t length =
        parser->wordLength < userNameSize ? parser->wordLength : keptNameLength(parser->word);
    writeName(parser->name, parser->word, length);
    parser->item = 0;
    parser->phase = readPhase::between;
}

// An item under way is finished first, then whole items are read in one loop, with the state
// in locals: a byte costs a lookup of its class and, in a number, a multiply-add. A digit that
// takes a number past the largest magnitude of its sign, a number's first byte that is neither
// a sign nor a digit, or a sign without its digit, stops the reading, so the number stored
// always fits.
const char* readOn(statusParser* parser, const char* at, const char* end, const char* notBefore) {
    const numberFields fields = fieldsOf(parser->status);
    int item = parser->item;
    bool negative = parser->negative;
    std::uint64_t magnitude = parser->magnitude;
    // Where the reading pauses: at `end`, or between items at `notBefore` or after it.
    const auto pause = [&](readPhase phase) {
        parser->phase = phase;
        parser->item = item;
        parser->negative = negative;
        parser->magnitude = magnitude;
        return at;
    };
    // The digits of a number from `at`, up to the byte after them; false where they take it
    // past its limit. A number's first three digits, where four bytes lie before `end`, are
    // taken without a branch: below the limit whatever its sign.
    const auto takeDigits = [&]() {
        const std::uint64_t limit = largestMagnitude(negative);
        if (magnitude == 0 && end - at > 3 && classOf(at) == digitByte) {
            const unsigned second = digitValue(at + 1);
            const unsigned third = digitValue(at + 2);
            const unsigned two = second <= 9 ? 1U : 0U;
            const unsigned three = two & (third <= 9 ? 1U : 0U);
            magnitude = digitValue(at);
            magnitude = magnitude * (1 + 9 * two) + second * two;
            magnitude = magnitude * (1 + 9 * three) + third * three;
            at += 1 + two + three;
        }
        for (unsigned digit = 0; at != end && (digit = digitValue(at)) <= 9; ++at) {
            magnitude = magnitude * 10 + digit;
            if (magnitude > limit) {
                return false;
            }
        }
        return true;
    };
    // The number read, in its field; the next item is due.
    const auto storeNumber = [&]() {
        *fields.at[item] =
            static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
        ++item;
    };
    switch (parser->phase) {
    case readPhase::between:
        break;
    case readPhase::sign:
        if (at == end) {
            return pause(readPhase::sign);
        }
        if (classOf(at) != digitByte) {
            stop(parser);
            return end;
        }
        [[fallthrough]];
    case readPhase::digits:
        if (!takeDigits()) {
            stop(parser);
            return end;
        }
        if (at == end) {
            return pause(readPhase::digits);
        }
        storeNumber();
        break;
    case readPhase::word:
        at = takeName(parser, at, end);
        if (at == end) {
            return pause(readPhase::word);
        }
        storeName(parser);
        item = 0;
        break;
    case readPhase::stopped:
        return end;
    }
    for (;;) {
        byteClass kind = otherByte;
        while (at != end && (kind = classOf(at)) == spaceByte) {
            if (at >= notBefore) {
                return pause(readPhase::between);
            }
            ++at;
        }
        if (at == end) {
            return pause(readPhase::between);
        }
        if (item == nameItem) {
            parser->wordLength = 0;
            at = takeName(parser, at, end);
            if (at == end) {
                return pause(readPhase::word);
            }
            storeName(parser);
            item = 0;
            continue;
        }
        magnitude = 0;
        negative = *at == formatRules::minusSign;
        if (kind != digitByte) {
            if (kind != signByte) {
                stop(parser);
                return end;
            }
            if (++at == end) {
                return pause(readPhase::sign);
            }
            if (classOf(at) != digitByte) {
                stop(parser);
                return end;
            }
        }
        if (!takeDigits()) {
            stop(parser);
            return end;
        }
        if (at == end) {
            return pause(readPhase::digits);
        }
        storeNumber();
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
