// Decoding one UTF-8 character, for every place that must tell whole characters from bytes:
// what the panel shows of a name, and where a writer may cut one.
#pragma once

#include <cstddef>
#include <string_view>

struct codePoint {
    char32_t value;
    std::size_t length; // bytes of the sequence; 0 if the bytes at hand are not one
};

// The well-formed sequence at the start of `text`, which must not be empty: the sequences of
// RFC 3629. The second byte's range is what rules out overlong forms (after E0 and F0),
// surrogates (after ED) and code points past U+10FFFF (after F4).
constexpr codePoint decodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U) {
        return {lead, 1};
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80U;
    unsigned char secondHigh = 0xBFU;
    char32_t value = 0;
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        value = lead & 0x0FU;
        secondLow = lead == 0xE0U ? 0xA0U : 0x80U;
        secondHigh = lead == 0xEDU ? 0x9FU : 0xBFU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        value = lead & 0x07U;
        secondLow = lead == 0xF0U ? 0x90U : 0x80U;
        secondHigh = lead == 0xF4U ? 0x8FU : 0xBFU;
    } else {
        return {0, 0};
    }
    if (text.size() < length) {
        return {0, 0};
    }
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < secondLow || second > secondHigh) {
        return {0, 0};
    }
    for (std::size_t at = 1; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0U) != 0x80U) {
            return {0, 0};
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    return {value, length};
}

// C0, DEL and C1.
constexpr bool isControlCharacter(char32_t value) {
    return value < 0x20 || (value >= 0x7F && value <= 0x9F);
}
