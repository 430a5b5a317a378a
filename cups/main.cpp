// lcd-panel-cups: keeps print2LCD.txt in the working folder current with the status of a CUPS
// queue or an IPP printer, for lcd-panel to show.
#include "IppSource.h"
#include "Messages.h"
#include "Options.h"
#include "Pacing.h"
#include "StatusFile.h"
#include "WriterLoop.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int failed = 1;
constexpr int usageError = 2;

// An empty error is one that getopt_long has already told, in its own words.
int refuse(const std::string& error) {
    if (!error.empty()) {
        std::fprintf(stderr, "lcd-panel-cups: %s\n", escapedForMessage(error).c_str());
    }
    std::fputs(writerUsageHint, stderr);
    return usageError;
}

// Refused at the start, as every writer refuses it, before anything is asked.
bool folderInFilesPlace() {
    struct stat named {};
    return stat(statusFileName, &named) == 0 && S_ISDIR(named.st_mode);
}

} // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: a closed 0, 1 or 2 would be taken by the first file
    // or socket opened, and a message would go into the printer's connection.
    if (!settleDescriptors()) {
        return failed;
    }
    writerOptions options;
    std::string error;
    switch (parseOptions(argc, argv, &options, &error)) {
    case optionsAction::help:
        std::fputs(writerHelp, stdout);
        return 0;
    case optionsAction::version:
        std::fputs(writerVersion, stdout);
        return 0;
    case optionsAction::usageError:
        return refuse(error);
    case optionsAction::run:
        break;
    }
    ippSource source;
    if (!ippSourceFromOptions(&options, &source, &error)) {
        return refuse(error);
    }
    if (folderInFilesPlace()) {
        const replaceResult result{replaceOutcome::folderInPlace, 0, {}};
        messageLog log{0, false};
        tell(&log, describeReplaceFailure(&result, "."));
        return failed;
    }
    holdStopSignals();
    const int status = runWriter([&source] { return pollIppSource(&source); });
    closeIppSource(&source);
    // Not a return: the source is left undestroyed, since a name lookup the resolver still
    // works on may still write into it.
    std::exit(status);
}
