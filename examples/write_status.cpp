// write-status: writes one status record into print2LCD.txt for lcd-panel to show.
//
//     write-status INK PAPER WAITING STATE NAME [FOLDER]
//
// The record goes to a new temporary file in FOLDER (default: the working folder), which is
// then renamed over print2LCD.txt. A rename replaces the file in one step, so the panel,
// which opens the file afresh every second, sees either the old record or the new one, whole;
// a file rewritten in place could be caught half-written and shown as a record cut short.
//
// There is no fsync before the rename. The panel reads through the page cache, so it sees the
// whole record without one; a flush to disk would only matter after a power loss, when the
// status is stale anyway and the next write replaces it. Skipping it spares the storage a
// flush on every update.
//
// Values the file format cannot carry are refused with exit status 2, and the file is left
// as it was: numbers must be decimal integers within signed 32 bits, and the name one word of
// 1 to 7 bytes with no whitespace. A folder, or a link to one, in the file's place is refused
// with exit status 1, as is a folder that cannot be written to. Messages show every control
// character of a value escaped.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int refused = 2;
constexpr int failed = 1;
constexpr std::size_t longestName = 7;
constexpr char usage[] = "usage: write-status INK PAPER WAITING STATE NAME [FOLDER]\n";

struct statusRecord {
    std::int32_t numbers[4]; // ink, paper, waiting, state: the file's order
    std::string_view name;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign, then digits only: the form the panel reads. std::from_chars takes a
// minus but not a plus, so a plus before a digit is set aside first.
bool parseNumber(std::string_view text, std::int32_t* value) {
    if (text.size() > 1 && text[0] == '+' && isDigit(text[1])) {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *value);
    return result.ec == std::errc{} && result.ptr == end;
}

// The whitespace that ends a name when the panel reads it.
bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

bool isName(std::string_view name) {
    if (name.empty() || name.size() > longestName) {
        return false;
    }
    return std::ranges::none_of(name, isSpace);
}

// The value with every control character written as a backslash and three octal digits (a
// backslash itself as two), so that a message cannot drive the terminal it is shown on: C0,
// DEL, and C1 in its UTF-8 form, C2 80 to C2 9F.
std::string escaped(std::string_view text) {
    std::string shown;
    const auto octal = [&shown](unsigned char byte) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "\\%03o", byte);
        shown += digits;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0U;
        if (byte < 0x20U || byte == 0x7FU) {
            octal(byte);
        } else if (byte == 0xC2U && next >= 0x80U && next <= 0x9FU) {
            octal(byte);
            octal(next);
            ++at;
        } else if (byte == '\\') {
            shown += "\\\\";
        } else {
            shown += text[at];
        }
    }
    return shown;
}

bool parseArguments(char** argv, statusRecord* record) {
    static constexpr const char* itemNames[] = {"INK", "PAPER", "WAITING", "STATE"};
    for (int i = 0; i < 4; ++i) {
        if (!parseNumber(argv[i + 1], &record->numbers[i])) {
            std::fprintf(stderr,
                         "write-status: %s must be a decimal integer within signed 32 bits, "
                         "not '%s'\n",
                         itemNames[i], escaped(argv[i + 1]).c_str());
            return false;
        }
    }
    record->name = argv[5];
    if (!isName(record->name)) {
        std::fprintf(stderr,
                     "write-status: NAME must be one word of 1 to %zu bytes without "
                     "whitespace, not '%s'\n",
                     longestName, escaped(argv[5]).c_str());
        return false;
    }
    return true;
}

std::string formatRecord(const statusRecord* record) {
    std::string text;
    for (const std::int32_t number : record->numbers) {
        text += std::to_string(number);
        text += '\n';
    }
    text += record->name;
    text += '\n';
    return text;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// mkstemp creates the file readable by its owner only; the panel may run as another user, so
// give it the mode any newly created file would get.
bool makeReadable(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

bool fillTemporary(int fd, std::string_view bytes) {
    const bool filled = makeReadable(fd) && writeAll(fd, bytes);
    const int savedErrno = errno;
    const bool closed = close(fd) == 0;
    if (!filled) {
        errno = savedErrno;
    }
    return filled && closed;
}

// rename fails on a folder in the file's place, but would replace a link to one; both are
// refused before anything is created.
bool isFolder(const std::string& path) {
    struct stat named {};
    return stat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode);
}

bool replaceStatusFile(const std::string& folder, std::string_view bytes) {
    const std::string target = folder + "/print2LCD.txt";
    if (isFolder(target)) {
        std::fprintf(stderr,
                     "write-status: '%s' is a folder or a link to one; the status file was not "
                     "written\n",
                     escaped(target).c_str());
        return false;
    }
    std::string temporary = folder + "/.print2LCD.txt.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::fprintf(stderr, "write-status: cannot create a file in '%s': %s\n",
                     escaped(folder).c_str(), std::strerror(errno));
        return false;
    }
    if (!fillTemporary(fd, bytes) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "write-status: cannot replace '%s': %s\n", escaped(target).c_str(),
                     std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fputs(usage, stderr);
        return refused;
    }
    statusRecord record{};
    if (!parseArguments(argv, &record)) {
        return refused;
    }
    // An empty folder is the working folder, as in the shell writer, not the root.
    const std::string folder = argc == 7 && argv[6][0] != '\0' ? argv[6] : ".";
    return replaceStatusFile(folder, formatRecord(&record)) ? 0 : failed;
}
