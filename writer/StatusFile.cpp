#include "StatusFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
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

// mkstemp's "XXXXXX", each X a letter or a digit.
constexpr std::size_t temporaryLetters = 6;

std::string temporaryPrefix() {
    return std::string(".") + statusFileName + ".";
}

bool isTemporaryName(std::string_view name) {
    const std::string prefix = temporaryPrefix();
    if (name.size() != prefix.size() + temporaryLetters || !name.starts_with(prefix)) {
        return false;
    }
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool sameStamp(const struct stat* a, const struct stat* b) {
    return a->st_size == b->st_size && a->st_nlink == b->st_nlink &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

// A change's time stamp comes from a clock that ticks every few milliseconds, so a second
// change within the same tick as the one a look saw leaves the stamp as it was. A stamp that
// recent is not trusted: the next look reads the record again.
bool settled(const struct stat* seen) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto changed = std::chrono::seconds(seen->st_ctim.tv_sec) +
                         std::chrono::nanoseconds(seen->st_ctim.tv_nsec);
    const auto since =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - changed;
    return since >= std::chrono::seconds(1) || since < std::chrono::seconds(0);
}

// Whether the file at `target` is still `identity` and holds exactly `bytes`. Opened without
// following a link and without waiting: should a FIFO or a device have taken the name since the
// lstat, the open neither blocks nor reads it (its identity is not the file's).
bool holdsBytes(const std::string& target, const fileIdentity* identity, std::string_view bytes) {
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened {};
    bool same = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                opened.st_dev == identity->device && opened.st_ino == identity->inode;
    std::string held;
    char buffer[128];
    while (same && held.size() <= bytes.size()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            same = got == 0;
            break;
        }
        held.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return same && held == bytes;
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
        return {replaceOutcome::folderInPlace, 0, {}};
    }
    std::string temporary = folder + "/" + temporaryPrefix() + "XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return {replaceOutcome::cannotCreate, errno, {}};
    }
    struct stat made {};
    const bool known = fstat(fd, &made) == 0;
    if (!known || !fillTemporary(fd, bytes) ||
        std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (!known) {
            close(fd);
        }
        unlink(temporary.c_str());
        return {replaceOutcome::cannotReplace, error, {}};
    }
    return {replaceOutcome::replaced, 0, {made.st_dev, made.st_ino}};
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

fileLook lookAtStatusFile(const std::string& folder, writtenFile* file) {
    const std::string target = targetIn(folder);
    struct stat now {};
    if (lstat(target.c_str(), &now) != 0) {
        return errno == ENOENT ? fileLook::missing : fileLook::unknown;
    }
    if (S_ISDIR(now.st_mode)) {
        return fileLook::folder;
    }
    if (S_ISLNK(now.st_mode)) {
        return isFolder(target) ? fileLook::folder : fileLook::link;
    }
    if (!S_ISREG(now.st_mode)) {
        return fileLook::notRegular;
    }
    if (file->bytes.empty() || now.st_dev != file->identity.device ||
        now.st_ino != file->identity.inode) {
        return fileLook::otherFile;
    }
    if (file->confirmed && sameStamp(&now, &file->seen)) {
        return fileLook::intact;
    }
    if (!holdsBytes(target, &file->identity, file->bytes)) {
        return fileLook::changed;
    }
    // Taken before the read, so that a change made during it shows at the next look.
    file->seen = now;
    file->confirmed = settled(&now);
    return fileLook::intact;
}

int removeStatusFile(const std::string& folder) {
    const std::string target = targetIn(folder);
    // unlink never removes a folder, but a link to one is the name of something not ours.
    if (isFolder(target)) {
        return EISDIR;
    }
    return unlink(target.c_str()) == 0 ? 0 : errno;
}

void removeStaleTemporaries(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const int at = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        struct stat found {};
        if (isTemporaryName(entry->d_name) &&
            fstatat(at, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(found.st_mode)) {
            // unlinkat removes the name, whatever took it since: never what a link leads to.
            unlinkat(at, entry->d_name, 0);
        }
    }
    closedir(listing);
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
