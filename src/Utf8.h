// UTF-8, for every place that must tell whole characters from bytes: what the panel shows of a
// name, where a writer may cut one, and where the reader cuts one that is too long.
#pragma once

#include <cstddef>
#include <string_view>

struct codePoint {
    char32_t value;
    std::size_t length; // bytes of the sequence; 0 if the bytes at hand are not one
};

// The length of the sequence that a byte begins, by its leading bits alone: 0xxxxxxx 1,
// 110xxxxx 2, 1110xxxx 3, 11110xxx 4; 0 for a continuation byte (10xxxxxx) and for 11111xxx,
// which begin none. The bytes after it may still not be the sequence it announces.
constexpr std::size_t utf8AnnouncedLength(unsigned char lead) {
    if (lead < 0x80U) {
        return 1;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        return 2;
    }
    if ((lead & 0xF0U) == 0xE0U) {
        return 3;
    }
    if ((lead & 0xF8U) == 0xF0U) {
        return 4;
    }
    return 0;
}

// The longest sequence a lead byte announces.
inline constexpr std::size_t longestUtf8Sequence = 4;

constexpr bool isUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The well-formed sequence at the start of `text`, which must not be empty: the sequences of
// RFC 3629. Of the leads that announce a sequence, C0 and C1 could begin only overlong forms
// and F5 to F7 only code points past U+10FFFF; the second byte's range is what rules out the
// other overlong forms (after E0 and F0), surrogates (after ED) and the code points past
// U+10FFFF after F4.
constexpr codePoint decodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8AnnouncedLength(lead);
    if (length == 1) {
        return {lead, 1};
    }
    if (length == 0 || lead < 0xC2U || lead > 0xF4U || text.size() < length) {
        return {0, 0};
    }
    const unsigned char secondLow = lead == 0xE0U ? 0xA0U : lead == 0xF0U ? 0x90U : 0x80U;
    const unsigned char secondHigh = lead == 0xEDU ? 0x9FU : lead == 0xF4U ? 0x8FU : 0xBFU;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < secondLow || second > secondHigh) {
        return {0, 0};
    }
    char32_t value = lead & (0x7FU >> length);
    for (std::size_t at = 1; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (!isUtf8Continuation(byte)) {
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
