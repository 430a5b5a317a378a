// The two readings of UTF-8: the strict one that decides what the panel shows of a name, and
// the lenient one that decides where an overlong name is cut. Each is held to its rule over
// every lead byte and every byte after it that can change the answer.
#include "LCDInterface.h"
#include "NameCut.h"
#include "Utf8.h"

#include <bit>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

// The well-formed sequences of RFC 3629 (its table of byte ranges): a lead byte, the range of
// the byte after it, and the sequence's length; every further byte is 80 to BF.
struct sequenceRow {
    unsigned leadLow, leadHigh;
    unsigned secondLow, secondHigh;
    std::size_t length;
};

constexpr sequenceRow wellFormed[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

bool isContinuation(unsigned byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the well-formed sequence at the start of `text`, or 0.
std::size_t wellFormedLength(std::string_view text) {
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(0) < 0x80) {
        return 1;
    }
    for (const sequenceRow& row : wellFormed) {
        if (byte(0) < row.leadLow || byte(0) > row.leadHigh) {
            continue;
        }
        if (text.size() < row.length || byte(1) < row.secondLow || byte(1) > row.secondHigh) {
            return 0;
        }
        for (std::size_t i = 2; i < row.length; ++i) {
            if (!isContinuation(byte(i))) {
                return 0;
            }
        }
        return row.length;
    }
    return 0;
}

// The code point written as UTF-8, so that a decoded value can be checked against the bytes it
// came from.
std::string encoded(char32_t value) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (value < 0x80) {
        return {byte(value)};
    }
    if (value < 0x800) {
        return {byte(0xC0 | (value >> 6)), byte(0x80 | (value & 0x3F))};
    }
    if (value < 0x10000) {
        return {byte(0xE0 | (value >> 12)), byte(0x80 | ((value >> 6) & 0x3F)),
                byte(0x80 | (value & 0x3F))};
    }
    return {byte(0xF0 | (value >> 18)), byte(0x80 | ((value >> 12) & 0x3F)),
            byte(0x80 | ((value >> 6) & 0x3F)), byte(0x80 | (value & 0x3F))};
}

TEST(DecodeUtf8, DecodesExactlyTheWellFormedSequences) {
    // Every lead and second byte; after them the bytes at the edges of the continuation range,
    // and the text cut after each byte.
    constexpr unsigned char edges[] = {0x7F, 0x80, 0xBF, 0xC0};
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned second = 0; second < 256; ++second) {
            for (const unsigned char third : edges) {
                for (const unsigned char fourth : edges) {
                    const char bytes[] = {static_cast<char>(lead), static_cast<char>(second),
                                          static_cast<char>(third), static_cast<char>(fourth)};
                    for (std::size_t size = 1; size <= sizeof bytes; ++size) {
                        const std::string_view text(bytes, size);
                        const codePoint decoded = decodeUtf8(text);
                        const std::size_t length = wellFormedLength(text);
                        ASSERT_EQ(decoded.length, length)
                            << std::hex << lead << " " << second << " " << +third << " " << +fourth
                            << ", " << size << " bytes";
                        if (length != 0) {
                            ASSERT_EQ(encoded(decoded.value), text.substr(0, length))
                                << std::hex << lead << " " << second;
                        }
                    }
                }
            }
        }
    }
}

// The bytes a lead announces by its leading one bits, 0xxxxxxx one, 110xxxxx two, 1110xxxx
// three, 11110xxx four, whatever the bytes after it are; a continuation byte and 11111xxx
// announce none.
std::size_t announced(unsigned char byte) {
    switch (std::countl_one(byte)) {
    case 0:
        return 1;
    case 2:
    case 3:
    case 4:
        return static_cast<std::size_t>(std::countl_one(byte));
    default:
        return 0;
    }
}

// Whether the first `kept` bytes of `word` end inside a sequence: the byte after them continues
// one, and the last byte among them that is not a continuation byte announces more bytes than
// lie from it to the end of the kept ones.
bool endsInsideASequence(const char* word, std::size_t kept) {
    if (!isContinuation(static_cast<unsigned char>(word[kept]))) {
        return false;
    }
    for (std::size_t at = kept; at-- > 0;) {
        const auto byte = static_cast<unsigned char>(word[at]);
        if (!isContinuation(byte)) {
            return announced(byte) > kept - at;
        }
    }
    return false; // only continuation bytes: not UTF-8, so any cut will do
}

// The cut's rule: the longest prefix of at most 7 bytes that does not end inside a sequence.
std::size_t expectedCut(const char* word) {
    std::size_t kept = userNameSize - 1;
    while (kept > 0 && endsInsideASequence(word, kept)) {
        --kept;
    }
    return kept;
}

void expectCutByTheRule(const char* word) {
    ASSERT_EQ(keptNameLength(word), expectedCut(word))
        << testing::PrintToString(std::string_view(word, userNameSize));
}

// Calls `check` on every word whose bytes in [first, end) are drawn from `bytes`, its other
// bytes left as they are.
template <std::size_t count>
void everyWord(char* word, std::size_t first, std::size_t end, const unsigned char (&bytes)[count],
               void (*check)(const char* word)) {
    std::size_t words = 1;
    for (std::size_t at = first; at < end; ++at) {
        words *= count;
    }
    for (std::size_t number = 0; number < words; ++number) {
        std::size_t digits = number;
        for (std::size_t at = first; at < end; ++at) {
            word[at] = static_cast<char>(bytes[digits % count]);
            digits /= count;
        }
        check(word);
    }
}

TEST(KeptNameLength, CutsAtTheLongestPrefixThatEndsInsideNoSequence) {
    // One byte of each kind in every place: ASCII, a continuation byte, a lead of two, three
    // and four bytes, and a byte that announces none.
    constexpr unsigned char kinds[] = {0x41, 0x80, 0xC2, 0xE0, 0xF0, 0xF8};
    char word[userNameSize] = {};
    everyWord(word, 0, userNameSize, kinds, expectCutByTheRule);

    // In the last five places, the bytes at the edges of each kind and those the strict reading
    // tells apart within their kind (C0 and C1, E0, ED, F4 and F5 to F7, and the ranges of the
    // byte after them): the cut goes by the leading bits alone.
    constexpr unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                       0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    std::string_view("abc").copy(word, 3);
    everyWord(word, 3, userNameSize, edges, expectCutByTheRule);

    // Every pair of bytes across the cut, after ASCII or continuation bytes.
    constexpr unsigned char plain[] = {0x41, 0x80};
    for (unsigned last = 0; last < 256; ++last) {
        for (unsigned next = 0; next < 256; ++next) {
            word[userNameSize - 2] = static_cast<char>(last);
            word[userNameSize - 1] = static_cast<char>(next);
            everyWord(word, 3, userNameSize - 2, plain, expectCutByTheRule);
        }
    }
}

} // namespace
