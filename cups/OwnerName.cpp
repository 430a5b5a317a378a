#include "OwnerName.h"

#include "StatusFile.h"
#include "Utf8.h"

#include <algorithm>

namespace {

// Unicode's White_Space outside ASCII and C1: a name holding one would read as two words to
// a person, though the panel's reader would keep it whole.
constexpr char32_t unicodeSpaces[] = {0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                      0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool replacedByUnderscore(char32_t value) {
    return isControlCharacter(value) || value == U' ' ||
           std::ranges::find(unicodeSpaces, value) != std::end(unicodeSpaces);
}

} // namespace

std::string shownOwner(std::string_view owner) {
    std::string shown;
    while (!owner.empty()) {
        const codePoint next = decodeUtf8(owner);
        const std::size_t length = next.length == 0 ? 1 : next.length;
        const bool replaced = next.length == 0 || replacedByUnderscore(next.value);
        const std::size_t width = replaced ? 1 : length;
        if (shown.size() + width > longestStatusName) {
            break;
        }
        shown.append(replaced ? std::string_view("_") : owner.substr(0, length));
        owner.remove_prefix(length);
    }
    return shown.empty() ? std::string(unknownOwner) : shown;
}
