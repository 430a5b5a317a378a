#include "reference_reader.h"

#include <charconv>
#include <cstring>

namespace {

bool isSpace(char c) {
    return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// The bytes of the character that starts the text: a UTF-8 lead byte and the continuation
// bytes it announces, as far as the text shows them; otherwise the one byte. A character
// that the end of the text cuts short counts at the length its lead byte announces.
std::size_t characterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0U && lead <= 0xF7U) {
        length = 4;
    } else if (lead >= 0xE0U) {
        length = lead <= 0xEFU ? 3 : 1;
    } else if (lead >= 0xC0U) {
        length = 2;
    }
    for (std::size_t i = 1; i < length && i < text.size(); ++i) {
        if (!isContinuation(text[i])) {
            return 1;
        }
    }
    return length;
}

// Whole characters, as many as fit in seven bytes. The cut is judged on the name's first eight
// bytes, the seven that fit and the first one that does not: that one byte tells whether the
// cut falls inside a character, and what lies beyond it does not change the answer.
std::string keptName(std::string_view word) {
    if (word.size() <= userNameSize - 1) {
        return std::string(word);
    }
    const std::string_view seen = word.substr(0, userNameSize);
    std::size_t kept = 0;
    while (kept < seen.size()) {
        const std::size_t length = characterLength(seen.substr(kept));
        if (kept + length > userNameSize - 1) {
            break;
        }
        kept += length;
    }
    return std::string(word.substr(0, kept));
}

std::int32_t* field(printerStatus* status, int item) {
    std::int32_t* fields[] = {&status->remainingInk, &status->remainingPaper, &status->waitingCount,
                              &status->currentState};
    return fields[item];
}

} // namespace

bool operator==(const readResult& a, const readResult& b) {
    return a.status.remainingInk == b.status.remainingInk &&
           a.status.remainingPaper == b.status.remainingPaper &&
           a.status.waitingCount == b.status.waitingCount &&
           a.status.currentState == b.status.currentState && a.name == b.name;
}

void PrintTo(const readResult& r, std::ostream* out) {
    *out << "{ink " << r.status.remainingInk << ", paper " << r.status.remainingPaper
         << ", waiting " << r.status.waitingCount << ", state " << r.status.currentState
         << ", name \"" << r.name << "\"}";
}

readResult referenceRead(std::string_view bytes) {
    readResult result{};
    std::size_t at = 0;
    for (int item = 0;; item = (item + 1) % 5) {
        while (at < bytes.size() && isSpace(bytes[at])) {
            ++at;
        }
        if (at == bytes.size()) {
            break;
        }
        const std::size_t start = at;
        if (item == 4) {
            while (at < bytes.size() && !isSpace(bytes[at])) {
                ++at;
            }
            const std::string name = keptName(bytes.substr(start, at - start));
            result.name = name.substr(0, name.find('\0'));
            continue;
        }
        const bool plus = bytes[at] == '+';
        if (plus || bytes[at] == '-') {
            ++at;
        }
        const std::size_t digits = at;
        while (at < bytes.size() && isDigit(bytes[at])) {
            ++at;
        }
        if (at == digits) {
            break; // no digits: not a number
        }
        std::int32_t value = 0;
        const char* first = bytes.data() + start + (plus ? 1 : 0);
        if (std::from_chars(first, bytes.data() + at, value).ec != std::errc{}) {
            break; // outside the signed 32-bit range
        }
        *field(&result.status, item) = value;
    }
    return result;
}
