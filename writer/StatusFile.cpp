/*
 * Formats a printer's status as five lines and puts them in a folder by filling a temporary file
 * beside the target and renaming it. The outcome and errno travel back in a replaceResult, which
 * describeReplaceFailure turns into a message with the paths escaped. formatStatusRecord does not
 * check the name, so a caller tests it with isStatusName first.
 */
#include "StatusFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One write may take only part of the bytes, so the loop goes on with the rest. On false, errno is
// still that of the failed write.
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
    // The mask can only be read by setting it, so the second call puts it back at once. A mask of
    // 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, 0666 & ~mask) == 0;
}

// Closes fd on every path. A failed close counts as failure too, but an earlier error keeps its
// errno.
bool fillTemporary(int fd, std::string_view bytes) {
    const bool filled = makeReadable(fd) && writeAll(fd, bytes);
    const int savedErrno = errno;
    const bool closed = close(fd) == 0;
    if (!filled) {
        errno = savedErrno;
    }
    return filled && closed;
}

// stat follows links, so a link to a folder counts; a missing target gives false.
bool isFolder(const std::string& path) {
    struct stat named {};
    return stat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode);
}

std::string targetIn(const std::string& folder) {
    return folder + "/" + statusFileName;
}

} // namespace

bool isStatusSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

bool isStatusName(std::string_view name) {
    if (name.empty() || name.size() > longestStatusName) {
        return false;
    }
    return std::ranges::none_of(name, isStatusSpace);
}

std::string formatStatusRecord(const printerStatus* status, std::string_view name) {
    std::string text;
    for (const std::int32_t number : {status->remainingInk, status->remainingPaper,
                                      status->waitingCount, status->currentState}) {
        text += std::to_string(number);
        text += '\n';
    }
    text += name;
    text += '\n';
    return text;
}

replaceResult replaceStatusFile(const std::string& folder, std::string_view bytes) {
    const std::string target = targetIn(folder);
    if (isFolder(target)) {
        return {replaceOutcome::folderInPlace, 0};
    }
    // Being in the same folder keeps the rename within one file system. mkstemp overwrites the six
    // X's in place, so this string then holds the real name.
    std::string temporary = folder + "/." + statusFileName + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return {replaceOutcome::cannotCreate, errno};
    }
    if (!fillTemporary(fd, bytes) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        // Saved first, since unlink may change errno.
        const int error = errno;
        unlink(temporary.c_str());
        return {replaceOutcome::cannotReplace, error};
    }
    return {replaceOutcome::replaced, 0};
}

std::string describeReplaceFailure(const replaceResult* result, const std::string& folder) {
    const std::string target = escapedForMessage(targetIn(folder));
    switch (result->outcome) {
    case replaceOutcome::replaced:
        return "";
    case replaceOutcome::folderInPlace:
        return "'" + target + "' is a folder or a link to one; the status file was not written";
    case replaceOutcome::cannotCreate:
        return "cannot create a file in '" + escapedForMessage(folder) +
               "': " + std::strerror(result->error);
    case replaceOutcome::cannotReplace:
        return "cannot replace '" + target + "': " + std::strerror(result->error);
    }
    return "";
}

std::string escapedForMessage(std::string_view text) {
    std::string shown;
    const auto octal = [&shown](unsigned char byte) {
        // Room for a backslash, three digits and the terminator: 0x1B becomes \033.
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
