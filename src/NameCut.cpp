#include "NameCut.h"

#include "LCDInterface.h"
#include "Utf8.h"

// The cut goes by the leading bits alone, not by well-formed UTF-8: a name's bytes are kept as
// the file holds them, and what is not well-formed is the panel's to show as such.
std::size_t keptNameLength(const char* word) {
    constexpr std::size_t cut = userNameSize - 1;
    const auto byte = [word](std::size_t i) { return static_cast<unsigned char>(word[i]); };
    if (!isUtf8Continuation(byte(cut))) {
        return cut; // the first byte left out starts a character of its own
    }
    // Find the lead byte of the character that the cut falls into, no further back than the
    // longest sequence allows.
    for (std::size_t back = 1; back < longestUtf8Sequence; ++back) {
        const std::size_t at = cut - back;
        if (isUtf8Continuation(byte(at))) {
            continue;
        }
        return at + utf8AnnouncedLength(byte(at)) > cut ? at : cut;
    }
    return cut; // no lead byte: not UTF-8, so cut at the byte
}
