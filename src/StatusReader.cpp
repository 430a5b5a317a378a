#include "StatusReader.h"

#include "FormatRules.h"
#include "RecordScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A status file may grow past 2 GiB; with 32-bit offsets opening it would fail (EOVERFLOW).
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

// The largest magnitude a signed 32-bit number of either sign can have: a digit that takes
// the number past it stops the reading, so the number stored always fits.
constexpr std::uint64_t largestMagnitude(bool negative) {
    return negative ? formatRules::mostNegativeMagnitude : formatRules::largestValue;
}

constexpr int nameItem = 4;

// Where the chunk buffer starts. The kernel fills a buffer that starts 1 to 31 bytes past a
// page boundary four to five times as slowly as one that starts on it or further in (AMD Zen
// 3: 39-46 ms against 8-10 ms for 100 MB), and where a buffer on the stack starts depends on
// the size of the environment and on the randomised top of the stack: one start of the
// program in 256 would read every cycle at a third of the speed. A buffer on a cache line
// never starts there.
constexpr std::size_t chunkAlignment = 64;

// The whitespace that the formatted reading skips: that of the C locale.
bool isSpace(char c) {
    return formatRules::isSpaceByte(c);
}

bool isDigit(char c) {
    return formatRules::isDigitByte(c);
}

std::int32_t* numberField(printerStatus* status, int item) {
    switch (item) {
    case 0:
        return &status->remainingInk;
    case 1:
        return &status->remainingPaper;
    case 2:
        return &status->waitingCount;
    default:
        return &status->currentState;
    }
}

void stop(statusParser* parser) {
    parser->phase = readPhase::stopped;
}

void storeNumber(statusParser* parser) {
    const auto value = static_cast<std::int64_t>(parser->magnitude);
    *numberField(parser->status, parser->item) =
        static_cast<std::int32_t>(parser->negative ? -value : value);
    parser->item += 1;
    parser->phase = readPhase::between;
}

void storeName(statusParser* parser) {
    const std::size_t length =
        parser->wordLength < userNameSize ? parser->wordLength : keptNameLength(parser->word);
    std::memset(parser->name, 0, userNameSize);
    std::memcpy(parser->name, parser->word, length);
    parser->item = 0;
    parser->phase = readPhase::between;
}

void startItem(statusParser* parser, char c) {
    if (parser->item == nameItem) {
        parser->wordLength = 0;
        parser->phase = readPhase::word;
    } else if (formatRules::isSignByte(c)) {
        parser->negative = c == formatRules::minusSign;
        parser->magnitude = 0;
        parser->phase = readPhase::sign;
    } else if (isDigit(c)) {
        parser->negative = false;
        parser->magnitude = 0;
        parser->phase = readPhase::digits;
    } else {
        stop(parser);
    }
}

// Each step consumes what it can of [at, end) and returns where it left off.
const char* skipSpace(statusParser* parser, const char* at, const char* end) {
    at = findNonSpace(at, end);
    if (at == end) {
        return at;
    }
    startItem(parser, *at);
    // A sign is consumed here; a digit or a name's first byte is left to its own step.
    return parser->phase == readPhase::sign ? at + 1 : at;
}

const char* takeDigits(statusParser* parser, const char* at, const char* end) {
    const std::uint64_t limit = largestMagnitude(parser->negative);
    std::uint64_t magnitude = parser->magnitude;
    while (at != end && isDigit(*at)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at - '0');
        if (magnitude > limit) {
            stop(parser);
            return end;
        }
        ++at;
    }
    parser->magnitude = magnitude;
    if (at != end) {
        storeNumber(parser);
    }
    return at;
}

const char* takeWord(statusParser* parser, const char* at, const char* end) {
    // The first bytes are kept; of the rest, only the end matters.
    while (at != end && !isSpace(*at) && parser->wordLength < userNameSize) {
        parser->word[parser->wordLength++] = *at++;
    }
    at = findSpace(at, end);
    if (at != end) {
        storeName(parser);
    }
    return at;
}

// One step of the byte-level reader: it consumes what it can of [at, end) in its present
// phase and returns where it left off.
const char* step(statusParser* parser, const char* at, const char* end) {
    switch (parser->phase) {
    case readPhase::between:
        return skipSpace(parser, at, end);
    case readPhase::sign:
        if (!isDigit(*at)) {
            stop(parser);
            return end;
        }
        parser->phase = readPhase::digits;
        return at;
    case readPhase::digits:
        return takeDigits(parser, at, end);
    case readPhase::word:
        return takeWord(parser, at, end);
    case readPhase::stopped:
        break;
    }
    return end;
}

// Brings the byte-level reader from `from`, with `item` due, up to `to`: whole items that read
// without stopping, as the scan vouched.
void replay(statusParser* parser, const char* from, int item, const char* to) {
    parser->item = item;
    parser->phase = readPhase::between;
    while (from != to) {
        from = step(parser, from, to);
    }
}

bool atWhitespaceBetweenItems(const statusParser* parser, const char* at) {
    return parser->phase == readPhase::between && isSpace(*at);
}

// The byte-level reader on a word the scan left to it, up to the whitespace after it (the
// word may turn out to be two items, as in "4guest"), or to where the reading stops.
const char* readPastWord(statusParser* parser, const char* at, const char* end) {
    do {
        at = step(parser, at, end);
    } while (at != end && parser->phase != readPhase::stopped &&
             !atWhitespaceBetweenItems(parser, at));
    return at;
}

// The byte-level reader alone over about `length` bytes, up to the whitespace after them.
const char* readStretch(statusParser* parser, const char* at, const char* end, std::size_t length) {
    const char* const until = static_cast<std::size_t>(end - at) < length ? end : at + length;
    while (at < until && parser->phase != readPhase::stopped) {
        at = step(parser, at, until);
    }
    while (at != end && parser->phase != readPhase::stopped &&
           !atWhitespaceBetweenItems(parser, at)) {
        at = step(parser, at, end);
    }
    return at;
}

// Trouble that comes back within this many bytes of where the scan resumed after the last is
// read byte by byte for a stretch, twice as long each time it comes back, up to a chunk: in a file
// where every record holds a word that the scan cannot vouch for (numbers of sixteen digits, names
// run into their numbers), handing over at every word would cost more than the byte-level reader
// alone.
constexpr std::ptrdiff_t troubleNearby = 1024;
constexpr std::size_t firstStretch = 4096;

std::size_t nextStretch(std::size_t stretch, const char* trouble, const char* resumedAt) {
    if (resumedAt == nullptr || trouble - resumedAt >= troubleNearby) {
        return 0;
    }
    return stretch == 0 ? firstStretch : std::min(2 * stretch, readChunkSize);
}

// The fast path, from a whitespace byte where the reader's state is exact: the scan vouches
// for the items ahead, and the byte-level reader reads only the last of them and whatever
// the scan cannot vouch for.
const char* readFast(statusParser* parser, const char* at, const char* end) {
    recordScan scan;
    if (!beginScan(&scan, parser->build, at, end, parser->item, parser->checksEvery)) {
        return at;
    }
    const char* resumedAt = nullptr;
    std::size_t stretch = 0;
    for (;;) {
        const scanStop stop = scanItems(&scan);
        replay(parser, stop.replayFrom, stop.replayItem, stop.replayTo);
        if (stop.kind == stopKind::end) {
            parser->checksEvery = checksEveryBlockNext(&scan, parser->checksEvery);
            return stop.at;
        }
        at = stop.at;
        if (stop.kind == stopKind::rejected) {
            stretch = nextStretch(stretch, stop.at, resumedAt);
            at = readPastWord(parser, stop.at, end);
            if (stretch != 0 && at != end && parser->phase != readPhase::stopped) {
                at = readStretch(parser, at, end, stretch);
            }
            resumedAt = at;
        }
        if (parser->phase == readPhase::stopped || at == end ||
            !resumeScan(&scan, at, parser->item)) {
            parser->checksEvery = checksEveryBlockNext(&scan, parser->checksEvery);
            return at;
        }
    }
}

// The status file is plain text: a regular file, or a FIFO a writer feeds. Anything else the
// name may lead to (a terminal, a serial line, /dev/zero, a socket, a folder) is not read, and
// the cycle shows what it shows for a file that cannot be opened.
bool isReadableKind(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode);
}

// Opened without blocking, so that a FIFO put in the file's place cannot hold the cycle up
// waiting for a writer; on a regular file the flag changes nothing. A terminal opened without
// O_NOCTTY would become the controlling terminal of a panel that has none, as under a service
// manager. The look before the open spares a device the side effects of being opened; the
// descriptor's own kind decides, since the name can be replaced between the two. Returns the
// descriptor, or -1.
int openStatusFile(const char* path) {
    struct stat named {};
    if (stat(path, &named) != 0 || !isReadableKind(named.st_mode)) {
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !isReadableKind(opened.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::size_t keptNameLength(const char* word) {
    constexpr std::size_t cut = userNameSize - 1;
    const auto byte = [word](std::size_t i) { return static_cast<unsigned char>(word[i]); };
    if ((byte(cut) & 0xC0U) != 0x80U) {
        return cut; // the first byte left out starts a character of its own
    }
    // Find the lead byte of the character that the cut falls into, at most three bytes back.
    for (std::size_t back = 1; back <= 3; ++back) {
        const std::size_t at = cut - back;
        const unsigned lead = byte(at);
        if ((lead & 0xC0U) == 0x80U) {
            continue;
        }
        std::size_t length = 1;
        if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
        }
        return at + length > cut ? at : cut;
    }
    return cut; // no lead byte: not UTF-8, so cut at the byte
}

void beginStatus(statusParser* parser, printerStatus* status, char* name) {
    *parser = statusParser{};
    parser->status = status;
    parser->build = bestScanBuild();
    parser->name = name;
    parser->phase = readPhase::between;
}

void feedStatus(statusParser* parser, std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at != end && parser->phase != readPhase::stopped) {
        if (parser->phase == readPhase::between && isSpace(*at)) {
            const char* const after = readFast(parser, at, end);
            if (after != at) {
                at = after;
                continue;
            }
        }
        at = step(parser, at, end);
    }
}

void endStatus(statusParser* parser) {
    if (parser->phase == readPhase::digits) {
        storeNumber(parser);
    } else if (parser->phase == readPhase::word) {
        storeName(parser);
    }
    stop(parser);
}

void readStatus(std::FILE* file, printerStatus* status, char* name) {
    statusParser parser;
    beginStatus(&parser, status, name);
    alignas(chunkAlignment) char chunk[readChunkSize];
    while (parser.phase != readPhase::stopped) {
        const std::size_t count = std::fread(chunk, 1, sizeof chunk, file);
        feedStatus(&parser, std::string_view(chunk, count));
        if (count < sizeof chunk) {
            break; // the end of the file or a read error: either way the reading ends
        }
    }
    endStatus(&parser);
}

void readStatusFrom(int descriptor, printerStatus* status, char* name, scanBuild build) {
    statusParser parser;
    beginStatus(&parser, status, name);
    parser.build = build;
    alignas(chunkAlignment) char chunk[readChunkSize];
    while (parser.phase != readPhase::stopped) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break; // the end of the file or a read error: either way the reading ends
        }
        feedStatus(&parser, std::string_view(chunk, static_cast<std::size_t>(count)));
    }
    endStatus(&parser);
}

void readStatusFile(const char* path, printerStatus* status, char* name) {
    const int fd = openStatusFile(path);
    if (fd < 0) {
        return;
    }
    readStatusFrom(fd, status, name);
    close(fd);
}
