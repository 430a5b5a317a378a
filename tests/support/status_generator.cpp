#include "status_generator.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace {

// Hangul syllables, three bytes each in UTF-8.
constexpr std::string_view syllables[] = {"김", "이", "박", "홍", "길",
                                          "동", "철", "수", "영", "희"};

constexpr namedShape shapes[] = {
    {statusShape::typical, "typical"},      {statusShape::crlf, "crlf"},
    {statusShape::hangul, "hangul"},        {statusShape::longName, "long-name"},
    {statusShape::spaces, "spaces"},        {statusShape::padded, "padded"},
    {statusShape::tenDigits, "ten-digits"}, {statusShape::signs, "signs"},
    {statusShape::mixed, "mixed"},
};

// The shapes that are made of many records, which `mixed` picks from.
constexpr statusShape recordShapes[] = {statusShape::typical,   statusShape::crlf,
                                        statusShape::hangul,    statusShape::padded,
                                        statusShape::tenDigits, statusShape::signs};

int uniform(std::mt19937* random, int lowest, int highest) {
    return std::uniform_int_distribution<int>(lowest, highest)(*random);
}

std::string syllablesName(std::mt19937* random, int count) {
    std::string name;
    for (int i = count; i > 0; --i) {
        name += syllables[uniform(random, 0, std::size(syllables) - 1)];
    }
    return name;
}

// One or two syllables (3 or 6 bytes) for one name in four, else 1 to 7 ASCII letters.
std::string typicalName(std::mt19937* random) {
    if (uniform(random, 0, 3) == 0) {
        return syllablesName(random, uniform(random, 1, 2));
    }
    std::string name;
    for (int i = uniform(random, 1, 7); i > 0; --i) {
        name += static_cast<char>(uniform(random, 'a', 'z'));
    }
    return name;
}

std::string signedNumber(std::mt19937* random, int highest) {
    const char sign = uniform(random, 0, 1) == 0 ? '-' : '+';
    return std::string(1, sign).append(std::to_string(uniform(random, 0, highest)));
}

// Right-aligned in 20 columns.
std::string padded(const std::string& item) {
    return std::string(item.size() < 20 ? 20 - item.size() : 0, ' ') + item;
}

// The five items of one record of that shape, without their separators.
void recordItems(statusShape shape, std::mt19937* random, std::string items[5]) {
    constexpr int highest[] = {100, 500, 20, 9};
    for (int i = 0; i < 4; ++i) {
        if (shape == statusShape::tenDigits) {
            items[i] = std::to_string(uniform(random, 1'000'000'000, 2'147'483'647));
        } else if (shape == statusShape::signs && i != 2) {
            items[i] = signedNumber(random, highest[i]);
        } else {
            items[i] = std::to_string(uniform(random, 0, highest[i]));
        }
    }
    items[4] = shape == statusShape::hangul ? syllablesName(random, 3) : typicalName(random);
}

void appendRecord(std::string* text, statusShape shape, std::mt19937* random) {
    if (shape == statusShape::mixed) {
        shape = recordShapes[uniform(random, 0, std::size(recordShapes) - 1)];
    }
    std::string items[5];
    recordItems(shape, random, items);
    for (const std::string& item : items) {
        if (shape == statusShape::padded) {
            *text += padded(item);
        } else {
            *text += item;
            *text += shape == statusShape::crlf ? "\r\n" : "\n";
        }
    }
    if (shape == statusShape::padded) {
        *text += '\n';
    }
}

// The two shapes of a single huge item: what comes before it, the byte it is made of, and
// what comes after.
struct fillerShape {
    std::string before;
    char filler;
    std::string after;
};

bool isFiller(statusShape shape) {
    return shape == statusShape::longName || shape == statusShape::spaces;
}

fillerShape fillerOf(statusShape shape, std::uint32_t seed) {
    if (shape == statusShape::longName) {
        return {"80\n120\n3\n1\n", 'w', "\n"};
    }
    return {"", ' ', typicalStatusRecord(seed)};
}

bool writeAll(std::FILE* file, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Written a megabyte at a time, so that a gigabyte file needs no gigabyte of memory.
constexpr std::size_t piece = 1 << 20;

bool writeFiller(std::FILE* file, statusShape shape, std::size_t size, std::uint32_t seed) {
    const fillerShape filler = fillerOf(shape, seed);
    const std::string run(piece, filler.filler);
    bool ok = writeAll(file, filler.before);
    for (std::size_t written = 0; ok && written < size; written += piece) {
        ok = writeAll(file, std::string_view(run).substr(0, size - written));
    }
    return ok && writeAll(file, filler.after);
}

bool writeRecords(std::FILE* file, statusShape shape, std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        text.clear();
        while (text.size() < piece && written + text.size() < size) {
            appendRecord(&text, shape, &random);
        }
        ok = writeAll(file, text);
        written += text.size();
    }
    return ok;
}

} // namespace

std::span<const namedShape> statusShapes() {
    return shapes;
}

std::string statusText(statusShape shape, std::size_t size, std::uint32_t seed) {
    if (isFiller(shape)) {
        const fillerShape filler = fillerOf(shape, seed);
        return filler.before + std::string(size, filler.filler) + filler.after;
    }
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        appendRecord(&text, shape, &random);
    }
    return text;
}

std::string typicalStatusText(std::size_t size, std::uint32_t seed) {
    return statusText(statusShape::typical, size, seed);
}

std::string typicalStatusRecord(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    appendRecord(&text, statusShape::typical, &random);
    return text;
}

bool writeStatusFile(const char* path, statusShape shape, std::size_t size, std::uint32_t seed) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    const bool ok = isFiller(shape) ? writeFiller(file, shape, size, seed)
                                    : writeRecords(file, shape, size, seed);
    return std::fclose(file) == 0 && ok;
}
