#include "status_generator.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace {

// Hangul syllables, three bytes each in UTF-8.
constexpr std::string_view syllables[] = {"김", "이", "박", "홍", "길",
                                          "동", "철", "수", "영", "희"};

constexpr namedShape shapes[] = {
    {statusShape::typical, "typical"},
    {statusShape::crlf, "crlf"},
    {statusShape::hangul, "hangul"},
    {statusShape::longName, "long-name"},
    {statusShape::spaces, "spaces"},
    {statusShape::padded, "padded"},
    {statusShape::tenDigits, "ten-digits"},
    {statusShape::signs, "signs"},
    {statusShape::mixed, "mixed"},
    {statusShape::limits, "limits"},
    {statusShape::tabs, "tabs"},
    {statusShape::mixedAll, "mixed-all"},
    {statusShape::mixedRuns, "mixed-runs"},
    {statusShape::zeroPadded, "zero-padded"},
    {statusShape::glued, "glued"},
    {statusShape::digitNames, "digit-names"},
    {statusShape::gluedNames, "glued-names"},
    {statusShape::troubleIn10, "trouble-in-10"},
    {statusShape::troubleIn30, "trouble-in-30"},
    {statusShape::troubleIn100, "trouble-in-100"},
};

// The shapes that are made of many records, which `mixed` picks from.
constexpr statusShape recordShapes[] = {statusShape::typical,   statusShape::crlf,
                                        statusShape::hangul,    statusShape::padded,
                                        statusShape::tenDigits, statusShape::signs};

// Those that `mixedAll` and `mixedRuns` pick from.
constexpr statusShape allRecordShapes[] = {
    statusShape::typical, statusShape::signs, statusShape::limits, statusShape::padded,
    statusShape::tabs,    statusShape::crlf,  statusShape::hangul};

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

// Within 647 of the limit of its sign: every one begins with 214, the digits that only a
// comparison of all ten settles.
std::string limitNumber(std::mt19937* random) {
    if (uniform(random, 0, 1) == 0) {
        return std::to_string(uniform(random, 2'147'483'000, 2'147'483'647));
    }
    return std::string(1, '-').append(
        std::to_string(std::int64_t{2'147'483'000} + uniform(random, 0, 648)));
}

// Letters and digits, digits first or between letters: "5xy", "ab12xy".
std::string digitName(std::mt19937* random) {
    std::string name = uniform(random, 0, 1) == 0
                           ? ""
                           : std::string(1, static_cast<char>('a' + uniform(random, 0, 25)));
    name += std::to_string(uniform(random, 0, 99));
    for (int i = uniform(random, 1, 3); i > 0; --i) {
        name += static_cast<char>(uniform(random, 'a', 'z'));
    }
    return name;
}

// Digits and signs by turns, the sign first or not, and letters after them or not: "0+7x",
// "+1x", "12-3".
std::string gluedName(std::mt19937* random) {
    std::string name =
        uniform(random, 0, 2) == 0 ? std::string(1, "+-"[uniform(random, 0, 1)]) : "";
    name += std::to_string(uniform(random, 0, 99));
    for (int i = uniform(random, 1, 2); i > 0; --i) {
        name += "+-"[uniform(random, 0, 1)];
        name += std::to_string(uniform(random, 0, 9));
    }
    for (int i = uniform(random, 0, 2); i > 0; --i) {
        name += static_cast<char>(uniform(random, 'a', 'z'));
    }
    return name;
}

// Sixteen digits, as %016d writes a number of 0 or more.
std::string zeroPadded(int value) {
    const std::string digits = std::to_string(value);
    return std::string(16 - digits.size(), '0') + digits;
}

// One to three of tab, vertical tab and form feed.
std::string tabsBetween(std::mt19937* random) {
    std::string between;
    for (int i = uniform(random, 1, 3); i > 0; --i) {
        between += "\t\v\f"[uniform(random, 0, 2)];
    }
    return between;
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
        } else if (shape == statusShape::limits) {
            items[i] = limitNumber(random);
        } else if (shape == statusShape::zeroPadded) {
            items[i] = zeroPadded(uniform(random, 0, highest[i]));
        } else if ((shape == statusShape::signs && i != 2) ||
                   (shape == statusShape::glued && i != 0)) {
            items[i] = signedNumber(random, highest[i]);
        } else {
            items[i] = std::to_string(uniform(random, 0, highest[i]));
        }
    }
    if (shape == statusShape::digitNames) {
        items[4] = digitName(random);
    } else if (shape == statusShape::gluedNames) {
        items[4] = gluedName(random);
    } else {
        items[4] = shape == statusShape::hangul ? syllablesName(random, 3) : typicalName(random);
    }
}

// The shape of a run of records and how many records it has left, for `mixedRuns`; and the
// records written so far, for the shapes that glue one record in so many.
struct runOfShape {
    statusShape shape;
    int left;
    long records;
};

// One record in how many has a separator left out, for those shapes; 0 for the others.
int troubleEvery(statusShape shape) {
    switch (shape) {
    case statusShape::troubleIn10:
        return 10;
    case statusShape::troubleIn30:
        return 30;
    case statusShape::troubleIn100:
        return 100;
    default:
        return 0;
    }
}

// The shape of the next record: the shape itself, or for the mixes one picked at random.
statusShape nextRecordShape(statusShape shape, std::mt19937* random, runOfShape* run) {
    if (shape == statusShape::mixed) {
        return recordShapes[uniform(random, 0, std::size(recordShapes) - 1)];
    }
    if (shape == statusShape::mixedAll) {
        return allRecordShapes[uniform(random, 0, std::size(allRecordShapes) - 1)];
    }
    if (shape == statusShape::mixedRuns) {
        if (run->left == 0) {
            run->shape = allRecordShapes[uniform(random, 0, std::size(allRecordShapes) - 1)];
            run->left = uniform(random, 1, 100);
        }
        --run->left;
        return run->shape;
    }
    return shape;
}

// What follows an item of a record of that shape: nothing where the record is one line of
// items that carry their own separation.
std::string separatorAfter(statusShape shape, std::mt19937* random, bool last) {
    switch (shape) {
    case statusShape::padded:
    case statusShape::glued:
        return last ? "\n" : "";
    case statusShape::crlf:
        return "\r\n";
    case statusShape::tabs:
        return last ? "\n" : tabsBetween(random);
    default:
        return "\n";
    }
}

// Typical records, with the record's separator after the paper or after the state left out
// where it is one of the glued ones: the paper then takes a '+', so that its value is the same.
void appendTroubled(std::string* text, int every, std::mt19937* random, runOfShape* run) {
    std::string items[5];
    recordItems(statusShape::typical, random, items);
    const long record = run->records++;
    const bool glued = record % every == every - 1;
    const bool bySign = record / every % 2 == 1;
    for (int i = 0; i < 5; ++i) {
        *text += glued && bySign && i == 1 ? "+" + items[i] : items[i];
        if (!glued || i != (bySign ? 0 : 3)) {
            *text += '\n';
        }
    }
}

void appendRecord(std::string* text, statusShape shape, std::mt19937* random, runOfShape* run) {
    if (troubleEvery(shape) != 0) {
        appendTroubled(text, troubleEvery(shape), random, run);
        return;
    }
    shape = nextRecordShape(shape, random, run);
    std::string items[5];
    recordItems(shape, random, items);
    for (int i = 0; i < 5; ++i) {
        *text += shape == statusShape::padded ? padded(items[i]) : items[i];
        *text += separatorAfter(shape, random, i == 4);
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
    runOfShape run{};
    std::string text;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        text.clear();
        while (text.size() < piece && written + text.size() < size) {
            appendRecord(&text, shape, &random, &run);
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
    runOfShape run{};
    std::string text;
    text.reserve(size + 128);
    while (text.size() < size) {
        appendRecord(&text, shape, &random, &run);
    }
    return text;
}

std::string typicalStatusText(std::size_t size, std::uint32_t seed) {
    return statusText(statusShape::typical, size, seed);
}

std::string typicalStatusRecord(std::uint32_t seed) {
    std::mt19937 random(seed);
    runOfShape run{};
    std::string text;
    appendRecord(&text, statusShape::typical, &random, &run);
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
