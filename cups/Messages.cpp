#include "Messages.h"

#include "StatusFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int errorOutput = 2;
constexpr char prefix[] = "lcd-panel-cups: ";
constexpr char cutMark[] = "...";

// How many bytes of `shown` (escaped text) make whole pieces: an escape (\\ or \ and three
// digits) or a UTF-8 character is never cut.
std::size_t wholePieces(std::string_view shown, std::size_t room) {
    std::size_t at = 0;
    while (at < shown.size()) {
        std::size_t piece = 1;
        const auto byte = static_cast<unsigned char>(shown[at]);
        if (byte == '\\') {
            piece = at + 1 < shown.size() && shown[at + 1] == '\\' ? 2 : 4;
        } else if (byte >= 0xC0U) {
            piece = byte >= 0xF0U ? 4 : byte >= 0xE0U ? 3 : 2;
        }
        if (at + piece > room) {
            break;
        }
        at += piece;
    }
    return at;
}

std::string droppedNote(std::size_t dropped) {
    if (dropped == 0) {
        return "";
    }
    return " (" + std::to_string(dropped) + (dropped == 1 ? " message" : " messages") + " dropped)";
}

// At most PIPE_BUF bytes, so that a pipe takes the line in one piece or not at all.
std::string lineFor(const messageLog* log, std::string_view text) {
    std::string line = log->lineOpen ? "\n" : "";
    line += prefix;
    const std::string shown = escapedForMessage(text);
    const std::string note = droppedNote(log->dropped) + "\n";
    const std::size_t room = PIPE_BUF - line.size() - note.size();
    if (shown.size() <= room) {
        line += shown;
    } else {
        line.append(shown, 0, wholePieces(shown, room - (sizeof cutMark - 1)));
        line += cutMark;
    }
    return line + note;
}

// Standard error's file status flags belong to an open file description that the journal,
// the shell or a sibling process may share, so O_NONBLOCK is never set on it: their blocking
// writes would start failing. A socket is written with MSG_DONTWAIT, which holds for the one
// call. Anything else is asked with poll() first: a pipe that polls writable has a free page,
// and a write of at most PIPE_BUF bytes to a pipe goes in whole, so the write then neither
// waits nor leaves part of a line (only another writer filling that page in between could make
// it wait). A file takes a write at once; a terminal is for a person, who reads it.
ssize_t writeAtOnce(std::string_view bytes) {
    struct stat target {};
    if (fstat(errorOutput, &target) != 0) {
        return -1;
    }
    for (;;) {
        ssize_t written = -1;
        if (S_ISSOCK(target.st_mode)) {
            written = send(errorOutput, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else {
            pollfd ready{errorOutput, POLLOUT, 0};
            const int polled = poll(&ready, 1, 0);
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled != 1 || (ready.revents & POLLOUT) == 0) {
                return -1;
            }
            written = write(errorOutput, bytes.data(), bytes.size());
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written;
    }
}

void closeInherited() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) {
        return;
    }
#endif
    // A kernel before 5.9: every descriptor the limit allows.
    rlimit limit{};
    long highest = sysconf(_SC_OPEN_MAX);
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        highest = static_cast<long>(limit.rlim_cur);
    }
    for (long descriptor = 3; descriptor < highest; ++descriptor) {
        close(static_cast<int>(descriptor));
    }
}

} // namespace

bool tell(messageLog* log, std::string_view text) {
    const std::string line = lineFor(log, text);
    const ssize_t written = writeAtOnce(line);
    if (written == static_cast<ssize_t>(line.size())) {
        log->dropped = 0;
        log->lineOpen = false;
        return true;
    }
    ++log->dropped;
    if (written > 0) {
        log->lineOpen = true;
    }
    return false;
}

bool settleDescriptors() {
    for (int descriptor = 0; descriptor <= errorOutput; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Every lower descriptor is open, so this takes the closed one's place.
        const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened != descriptor) {
            if (opened >= 0) {
                close(opened);
            }
            return false;
        }
    }
    closeInherited();
    return true;
}
