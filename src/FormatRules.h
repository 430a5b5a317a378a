// The rules of the status file's format, each stated once: the bytes that separate items, the
// digits and signs of numbers, and the range a number must lie in, with what follows from them.
// The byte-level reader and every build of the scan take their tests, tables and constants
// from here. It holds only constants, functions of internal linkage (static constexpr) and
// functions that never run (consteval), so that no build of the scan can share a copy of a
// function with another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formatRules {

// A record is five items, four numbers and then the name, and the next record follows with no
// separator: the items are counted modulo five.
inline constexpr int itemsPerRecord = 5;
inline constexpr int nameItem = itemsPerRecord - 1;

// The whitespace before each item, that of the C locale: the space and the five control bytes
// from tab to carriage return, which lie side by side.
inline constexpr char spaceBytes[] = " \t\n\v\f\r";
inline constexpr char space = ' ';
inline constexpr char firstControlSpace = '\t';
inline constexpr char lastControlSpace = '\r';

static constexpr bool isSpaceByte(char c) {
    return c == space || (c >= firstControlSpace && c <= lastControlSpace);
}

inline constexpr char firstDigit = '0';
inline constexpr char lastDigit = '9';

static constexpr bool isDigitByte(char c) {
    return c >= firstDigit && c <= lastDigit;
}

// A number may begin with a sign.
inline constexpr char plusSign = '+';
inline constexpr char minusSign = '-';

static constexpr bool isSignByte(char c) {
    return c == plusSign || c == minusSign;
}

// A number is a signed 32-bit integer: no larger than largestValue, no smaller than minus
// mostNegativeMagnitude. Leading zeros do not count towards its digits.
inline constexpr auto largestValue = static_cast<std::uint64_t>(INT32_MAX);
inline constexpr std::uint64_t mostNegativeMagnitude = largestValue + 1;
static_assert(-static_cast<std::int64_t>(mostNegativeMagnitude) == INT32_MIN);

// The largest magnitude a number of the sign may have.
static constexpr std::uint64_t largestMagnitude(bool negative) {
    return negative ? mostNegativeMagnitude : largestValue;
}

// The largest value as text, which the scan compares numbers of as many digits with.
inline constexpr char largestDigits[] = "2147483647";
inline constexpr int limitDigitCount = static_cast<int>(sizeof largestDigits) - 1;

consteval std::uint64_t valueOfDigits(const char* digits, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(digits[i] - firstDigit);
    }
    return value;
}

consteval std::uint64_t powerOfTen(int exponent) {
    std::uint64_t power = 1;
    for (int i = 0; i < exponent; ++i) {
        power *= 10;
    }
    return power;
}

static_assert(valueOfDigits(largestDigits, limitDigitCount) == largestValue);
static_assert(largestValue >= powerOfTen(limitDigitCount - 1) &&
                  mostNegativeMagnitude < powerOfTen(limitDigitCount),
              "both limits have as many digits as largestDigits");

// Numbers of limitDigitCount digits are judged first by their leading digits: below the
// largest value's, every such number fits whatever its sign; from there on it may not.
inline constexpr int leadDigitCount = 3;
inline constexpr std::uint64_t largestLead = valueOfDigits(largestDigits, leadDigitCount); // 214

consteval bool leadMayBeTooLarge(std::uint64_t lead) {
    return lead >= largestLead;
}

// Where the leading digits do not decide, a number's digits but the last two are compared as a
// whole with the limits' prefix, and the last two only where they are equal: both limits share
// the prefix.
inline constexpr int prefixDigitCount = limitDigitCount - 2;
inline constexpr std::uint64_t mostNegativeLastTwo = mostNegativeMagnitude % 100; // 48
static_assert(largestValue / 100 == mostNegativeMagnitude / 100 &&
                  largestValue / 100 == valueOfDigits(largestDigits, prefixDigitCount),
              "both limits share the prefix of largestDigits");

// The test for whitespace against the bytes as listed.
consteval bool spaceTestHolds() {
    bool listed[256] = {};
    for (std::size_t i = 0; i + 1 < sizeof spaceBytes; ++i) {
        listed[static_cast<unsigned char>(spaceBytes[i])] = true;
    }
    for (int byte = 0; byte < 256; ++byte) {
        if (isSpaceByte(static_cast<char>(byte)) != listed[byte]) {
            return false;
        }
    }
    return true;
}

static_assert(spaceTestHolds());

} // namespace formatRules
