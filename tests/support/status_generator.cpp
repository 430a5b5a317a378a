#include "status_generator.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace {

// Hangul syllables, three bytes each in UTF-8.
constexpr std::string_view syllables[] = {"김", "이", "박", "홍", "길",
                                          "동", "철", "수", "영", "희"};

int uniform(std::mt19937* random, int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(*random);
}

// One or two syllables (3 or 6 bytes) for one name in four, else 1 to 7 ASCII letters.
std::string typicalName(std::mt19937* random) {
    std::string name;
    if (uniform(random, 0, 3) == 0) {
        for (int i = uniform(random, 1, 2); i > 0; --i) {
            name += syllables[uniform(random, 0, std::size(syllables) - 1)];
        }
        return name;
    }
    for (int i = uniform(random, 1, 7); i > 0; --i) {
        name += static_cast<char>(uniform(random, 'a', 'z'));
    }
    return name;
}

void appendRecord(std::string* text, std::mt19937* random) {
    for (const int highest : {100, 500, 20, 9}) {
        *text += std::to_string(uniform(random, 0, highest));
        *text += '\n';
    }
    *text += typicalName(random);
    *text += '\n';
}

} // namespace

std::string typicalStatusText(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        appendRecord(&text, &random);
    }
    return text;
}

std::string typicalStatusRecord(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    appendRecord(&text, &random);
    return text;
}

bool writeTypicalStatusFile(const char* path, std::size_t size, std::uint32_t seed) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    // Written a megabyte at a time, so that a gigabyte file needs no gigabyte of memory.
    constexpr std::size_t piece = 1 << 20;
    std::mt19937 random(seed);
    std::string text;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        text.clear();
        while (text.size() < piece && written + text.size() < size) {
            appendRecord(&text, &random);
        }
        ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        written += text.size();
    }
    return std::fclose(file) == 0 && ok;
}
