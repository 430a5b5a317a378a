#include "ShownName.h"

#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace {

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

} // namespace

std::size_t writeShownName(std::string_view name, char* out) {
    std::size_t written = 0;
    while (!name.empty()) {
        const codePoint next = decodeUtf8(name);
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
