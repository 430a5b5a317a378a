// Names for the cases of a parameterised test, made from what each case is, so that one of
// them can be picked with --gtest_filter.
#pragma once

#include <string>
#include <string_view>

// The description's words run together, each with a capital first letter: "a symbolic link to
// /dev/zero" is "ASymbolicLinkToDevZero". GoogleTest takes only letters, digits and "_".
inline std::string caseName(std::string_view description) {
    std::string name;
    bool wordStart = true;
    for (const char c : description) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            wordStart = true;
            continue;
        }
        name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name;
}
