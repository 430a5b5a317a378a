/*
 * Decides from single bytes whether an item starts at a position, by walking back over digits and
 * signs. The walks end at `from` at the latest, since digitAt and signAt are false there and
 * before it.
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

bool digitAt(const plainText* text, std::size_t at) {
    return at > text->from && plainIsDigit(text->bytes[at]);
}

bool signAt(const plainText* text, std::size_t at) {
    return at > text->from && plainIsSign(text->bytes[at]);
}

bool inLead(const plainText* text, std::size_t at) {
    std::size_t first = at + 1;
    while (digitAt(text, first - 1) || signAt(text, first - 1)) {
        --first;
    }
    return first <= at && spaceAt(text, first - 1);
}

bool followsSign(const plainText* text, std::size_t at) {
    if (!digitAt(text, at)) {
        return false;
    }
    std::size_t first = at;
    while (digitAt(text, first - 1)) {
        --first;
    }
    return signAt(text, first - 1);
}

bool gluedStartAt(const plainText* text, std::size_t at) {
    // With `from` at the space in " 12+5", the "+" starts an item. In " 12a" the "a" does not, as
    // no sign precedes 12; in " +12a" it does. The spaceAt test comes first, so at - 1 cannot wrap
    // below 0.
    if (spaceAt(text, at) || digitAt(text, at) || !digitAt(text, at - 1) || !inLead(text, at - 1)) {
        return false;
    }
    return signAt(text, at) || followsSign(text, at - 1);
}

bool itemStartsAt(const plainText* text, std::size_t at) {
    return !spaceAt(text, at) && (spaceAt(text, at - 1) || gluedStartAt(text, at));
}
