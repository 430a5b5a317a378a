/*
 * Tests bytes by plain comparisons, on which the word-start rule is built.
 */
#include "plain_items.h"

bool plainIsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool plainIsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool plainIsSign(char c) {
    return c == '+' || c == '-';
}

bool spaceAt(const plainText* text, std::size_t at) {
    return at <= text->from || plainIsSpace(text->bytes[at]);
}

// At 0 the first test already fails, so `at - 1` cannot wrap.
bool itemStartsAt(const plainText* text, std::size_t at) {
    return !spaceAt(text, at) && spaceAt(text, at - 1);
}
