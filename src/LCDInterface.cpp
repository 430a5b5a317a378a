#include "LCDInterface.h"

#include "PanelDisplay.h"
#include "StatusReader.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opened without blocking, so that a FIFO put in the file's place cannot hold the cycle up
// waiting for a writer; on a regular file the flag changes nothing.
std::FILE* openStatusFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

} // namespace

void readStatusFile(const char* path, printerStatus* status, char* name) {
    std::FILE* file = openStatusFile(path);
    if (file == nullptr) {
        return;
    }
    readStatusFrom(fileno(file), status, name);
    std::fclose(file);
}

void lcdInterface(const printerStatus* status, const char* name) {
    writePanel(stdout, status, name);
    // Without this a panel written into a pipe or a file would wait in the buffer for many
    // cycles, and be lost when the process is interrupted.
    std::fflush(stdout);
    sleep(cyclePauseSeconds);
}

void p_sUpdate() {
    printerStatus status{};
    char name[userNameSize]{};
    readStatusFile(statusFileName, &status, name);
    lcdInterface(&status, name);
}
