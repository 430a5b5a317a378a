// Which files are read as the status file, and how one is opened.
#include "StatusReaderParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A status file may grow past 2 GiB; with 32-bit offsets opening it would fail (EOVERFLOW).
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

// The status file is plain text: a regular file, or a FIFO a writer feeds. Anything else the
// name may lead to (a terminal, a serial line, /dev/zero, a socket, a folder) is not read, and
// the cycle shows what it shows for a file that cannot be opened.
bool isReadableKind(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode);
}

} // namespace

// Opened without blocking, so that a FIFO put in the file's place cannot hold the cycle up
// waiting for a writer; on a regular file the flag changes nothing. A terminal opened without
// O_NOCTTY would become the controlling terminal of a panel that has none, as under a service
// manager. The look before the open spares a device the side effects of being opened; the
// descriptor's own kind decides, since the name can be replaced between the two.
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
