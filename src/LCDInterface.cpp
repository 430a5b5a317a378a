#include "LCDInterface.h"

#include "PanelDisplay.h"
#include "StatusReader.h"

#include <cstdio>
#include <unistd.h>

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
