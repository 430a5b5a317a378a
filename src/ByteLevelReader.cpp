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

// The name's first bytes into the parser's `word`, up to userNameSize, and the rest skipped, up
// to the whitespace after it or to `end`: a name that the chunk's end cuts, or one that goes on
// from the chunk before.
const char* takeName(statusParser* parser, const char* at, const char* end) {
    std::size_t length = parser->wordLength;
    while (at != end && length < userNameSize && classOf(at) != spaceByte) {
        parser->word[length++] = *at++;
    }
    parser->wordLength = length;
    return skipName(at, end);
}

// The name field holds the name's first bytes, the cut ones left out, and zeros after them:
// written as one word of the field's eight bytes.
static_assert(userNameSize == sizeof(std::uint64_t));

std::uint64_t eightBytesAt(const char* at) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

void writeNameBytes(char* field, std::uint64_t bytes, std::size_t length) {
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

void writeName(char* field, const char* word, std::size_t length) {
    writeNameBytes(field, eightBytesAt(word), length);
}

// The whitespace among eight bytes, as the top bit of each: exact for every byte value, with no
// carry from one byte into the next (each sum stays below 256).
//
// Why: a name's length is where its first whitespace is, and a test of the eight bytes at once
// takes a dozen instructions where a lookup and a compare a byte took 40 (glued records,
// docs/performance.md).
constexpr std::uint64_t eachByte = 0x0101010101010101U;
constexpr std::uint64_t topBits = 0x80 * eachByte;

constexpr std::uint64_t spaceBytesOf(std::uint64_t bytes) {
    using formatRules::firstControlSpace;
    using formatRules::lastControlSpace;
    const std::uint64_t low = bytes & ~topBits;
    const std::uint64_t fromFirst = low + (0x80 - firstControlSpace) * eachByte;
    const std::uint64_t pastLast = low + (0x80 - lastControlSpace - 1) * eachByte;
    const std::uint64_t notSpace = (low ^ (formatRules::space * eachByte)) + 0x7F * eachByte;
    return ((fromFirst & ~pastLast) | ~notSpace) & ~bytes & topBits;
}

// Every byte value, at each of the eight places, among bytes of other values.
consteval bool spaceBytesHold() {
    for (int byte = 0; byte < 256; ++byte) {
        for (int place = 0; place < 8; ++place) {
            const auto other = static_cast<std::uint64_t>((byte * 7 + 3 * place + 1) & 0xFF);
            std::uint64_t bytes = other * eachByte;
            bytes &= ~(std::uint64_t{0xFF} << (8 * place));
            bytes |= static_cast<std::uint64_t>(byte) << (8 * place);
            const std::uint64_t found = spaceBytesOf(bytes);
            for (int i = 0; i < 8; ++i) {
                const auto at = static_cast<char>((bytes >> (8 * i)) & 0xFF);
                if (((found >> (8 * i + 7)) & 1U) != (isSpaceByte(at) ? 1U : 0U)) {
                    return false;
                }
            }
        }
    }
    return true;
}

static_assert(spaceBytesHold());

// The count of the eight bytes, in memory's order, before the first whitespace among them, or 8
// where there is none.
std::size_t bytesBeforeSpace(std::uint64_t bytes) {
    const std::uint64_t spaces = spaceBytesOf(bytes);
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(spaces)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(spaces)) / 8;
    }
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
    parser->wordLength = 0;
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
    // past its limit.
    const auto takeDigits = [&]() {
        const std::uint64_t limit = largestMagnitude(negative);
        for (unsigned digit = 0; at != end && (digit = digitValue(at)) <= 9; ++at) {
            magnitude = magnitude * 10 + digit;
            if (magnitude > limit) {
                return false;
            }
        }
        return true;
    };
    // A number's sign and first three digits, from its first byte, `kind` its class, where
    // more than fewestAhead bytes lie before `end`: read with no check of the chunk's end nor of
    // the number's limit, which three digits never pass. False where it does not parse.
    //
    // Why: in glued records (`80+120-3+1guest`) the reader is a number at a time, and the
    // general case's checks were a third of a number's instructions. The three digits' bytes
    // are loaded at once and their count taken by branches, where a count with no branch made
    // the next item wait for it: each field's numbers tend to one length, which the processor
    // foresees (docs/performance.md).
    constexpr std::ptrdiff_t fewestAhead = 4;
    const auto takeLeadingDigits = [&](byteClass kind) {
        // Each way to the first digit checks it by itself, so that no compiler joins them into
        // a step with no branch, which would make the digits' loads wait for the sign's class.
        if (kind == signByte) {
            if (digitValue(++at) > 9) {
                return false;
            }
        } else if (kind != digitByte) {
            return false;
        }
        const unsigned first = digitValue(at);
        const unsigned second = digitValue(at + 1);
        const unsigned third = digitValue(at + 2);
        magnitude = first;
        ++at;
        if (second <= 9) {
            magnitude = magnitude * 10 + second;
            ++at;
            if (third <= 9) {
                magnitude = magnitude * 10 + third;
                ++at;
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
            if (static_cast<std::size_t>(end - at) > userNameSize) {
                const std::uint64_t bytes = eightBytesAt(at);
                const std::size_t length = bytesBeforeSpace(bytes);
                if (length < userNameSize) {
                    writeNameBytes(parser->name, bytes, length);
                    at += length;
                    item = 0;
                    continue;
                }
                // A name of the field's size or longer: its first bytes kept, the rest skipped.
                std::memcpy(parser->word, &bytes, sizeof bytes);
                parser->wordLength = userNameSize;
                at = skipName(at + userNameSize, end);
            } else {
                parser->wordLength = 0;
                at = takeName(parser, at, end);
            }
            if (at == end) {
                return pause(readPhase::word);
            }
            storeName(parser);
            item = 0;
            continue;
        }
        magnitude = 0;
        negative = *at == formatRules::minusSign;
        if (end - at > fewestAhead) {
            if (!takeLeadingDigits(kind)) {
                stop(parser);
                return end;
            }
            if (digitValue(at) <= 9) {
                if (!takeDigits()) {
                    stop(parser);
                    return end;
                }
                if (at == end) {
                    return pause(readPhase::digits);
                }
            }
            storeNumber();
            continue;
        }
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
