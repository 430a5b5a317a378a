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

#include "StatusFile.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int refused = 2;
constexpr int failed = 1;
constexpr char usage[] = "usage: write-status INK PAPER WAITING STATE NAME [FOLDER]\n";
constexpr char help[] =
    "Usage: write-status INK PAPER WAITING STATE NAME [FOLDER]\n"
    "Write one status record into FOLDER/print2LCD.txt (default: the working folder) for\n"
    "lcd-panel to show. The file is replaced whole, by rename.\n"
    "\n"
    "  INK PAPER WAITING STATE  decimal integers within signed 32 bits, in the file's\n"
    "                           order: ink first, though the panel shows paper above ink\n"
    "  NAME                     the user: one word of 1 to 7 bytes, no whitespace\n"
    "  FOLDER                   where the panel runs; it must exist\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be written; 2 a value refused or a\n"
    "wrong count of arguments.\n";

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

bool parseArguments(char** argv, printerStatus* status) {
    static constexpr const char* itemNames[] = {"INK", "PAPER", "WAITING", "STATE"};
    std::int32_t* const fields[] = {&status->remainingInk, &status->remainingPaper,
                                    &status->waitingCount, &status->currentState};
    for (int i = 0; i < 4; ++i) {
        if (!parseNumber(argv[i + 1], fields[i])) {
            std::fprintf(stderr,
                         "write-status: %s must be a decimal integer within signed 32 bits, "
                         "not '%s'\n",
                         itemNames[i], escapedForMessage(argv[i + 1]).c_str());
            return false;
        }
    }
    if (!isStatusName(argv[5])) {
        std::fprintf(stderr,
                     "write-status: NAME must be one word of 1 to %zu bytes without "
                     "whitespace, not '%s'\n",
                     longestStatusName, escapedForMessage(argv[5]).c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(help, stdout);
        return 0;
    }
    if (argc != 6 && argc != 7) {
        std::fputs(usage, stderr);
        return refused;
    }
    printerStatus status{};
    if (!parseArguments(argv, &status)) {
        return refused;
    }
    // An empty folder is the working folder, as in the shell writer, not the root.
    const std::string folder = argc == 7 && argv[6][0] != '\0' ? argv[6] : ".";
    const replaceResult result = replaceStatusFile(folder, formatStatusRecord(&status, argv[5]));
    if (result.outcome != replaceOutcome::replaced) {
        std::fprintf(stderr, "write-status: %s\n", describeReplaceFailure(&result, folder).c_str());
        return failed;
    }
    return 0;
}
