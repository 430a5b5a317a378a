#include "ShownName.h"

#include <algorithm>
#include <cstring>

namespace {

struct codePoint {
    char32_t value;
    std::size_t length; // bytes of the sequence; 0 if the bytes at hand are not one
};

struct codeRange {
    char32_t first;
    char32_t last;
};

// General category Cf of Unicode 15.0: the soft hyphen, bidirectional marks, embeddings,
// overrides and isolates, zero-width spaces and joiners, the byte-order mark, and the other
// invisible characters that steer how their neighbours are drawn. A terminal gives them no
// cell, or joins them onto the next character, so any of them can shift the values after the
// name away from column 33 or reorder what is shown.
constexpr codeRange formatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isFormatCharacter(char32_t value) {
    return std::ranges::any_of(formatCharacters, [value](const codeRange& range) {
        return value >= range.first && value <= range.last;
    });
}

bool isControlCharacter(char32_t value) {
    return value < 0x20 || (value >= 0x7F && value <= 0x9F);
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The well-formed sequences of RFC 3629. The second byte's range is what rules out overlong
// forms (after E0 and F0), surrogates (after ED) and code points past U+10FFFF (after F4).
codePoint decode(std::string_view text) {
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
        if (!isContinuation(byte)) {
            return {0, 0};
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    return {value, length};
}

} // namespace

std::size_t writeShownName(std::string_view name, char* out) {
    std::size_t written = 0;
    while (!name.empty()) {
        const codePoint next = decode(name);
        if (next.length == 0) {
            out[written++] = '?';
            name.remove_prefix(1);
        } else if (isControlCharacter(next.value) || isFormatCharacter(next.value)) {
            out[written++] = '?';
            name.remove_prefix(next.length);
        } else {
            std::memcpy(out + written, name.data(), next.length);
            written += next.length;
            name.remove_prefix(next.length);
        }
    }
    return written;
}
