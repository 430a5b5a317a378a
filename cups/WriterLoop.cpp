#include "WriterLoop.h"

#include "Messages.h"
#include "Pacing.h"
#include "StatusFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int failed = 1;
constexpr char workingFolder[] = ".";

// The folder the writer was started in: its path, and which folder that path led to.
struct startFolder {
    std::string path; // empty where it could not be had; then only a removal is seen
    fileIdentity identity;
};

// What the writer has told and written so far, so that it tells each change once.
struct writerState {
    messageLog log;
    startFolder folder;
    writtenFile file;             // the record in place, and which file holds it
    pollOutcome shownOutcome;     // the outcome last reported
    bool reportedAny;             // whether an outcome has been reported at all
    std::string lastWriteFailure; // the last failure to write, reported once
    std::string lastPutBack;      // what the last poll found the file become; "" if intact
};

void say(writerState* state, const std::string& line) {
    tell(&state->log, line);
}

// One line when the status becomes unknown, and why; one when the printer answers again.
void reportOutcome(const polledStatus* result, writerState* state) {
    const bool changed = !state->reportedAny || result->outcome != state->shownOutcome;
    const bool quietStart = !state->reportedAny && result->outcome == pollOutcome::answered;
    state->reportedAny = true;
    state->shownOutcome = result->outcome;
    if (!changed || quietStart) {
        return;
    }
    switch (result->outcome) {
    case pollOutcome::answered:
        say(state, result->destination + " answers again");
        break;
    case pollOutcome::unreachable:
        say(state, "cannot reach " + result->server + ": " + result->reason +
                       "; the status shows as unknown");
        break;
    case pollOutcome::notFound:
        say(state, result->destination + ": " + result->reason + "; the status shows as unknown");
        break;
    case pollOutcome::refused:
        say(state, result->destination + " refused its status: " + result->reason +
                       "; the status shows as unknown");
        break;
    }
}

std::string fileShown() {
    return std::string("'") + workingFolder + "/" + statusFileName + "'";
}

// What became of the file, for the line that says it is put back; "" when nothing did.
std::string whatBecameOfIt(fileLook look) {
    switch (look) {
    case fileLook::missing:
        return "was removed";
    case fileLook::link:
        return "was replaced by a symbolic link";
    case fileLook::notRegular:
        return "was replaced by a FIFO, a socket or a device";
    case fileLook::otherFile:
        return "was replaced by another file";
    case fileLook::changed:
        return "holds another record than the one written";
    case fileLook::intact:
    case fileLook::folder:
    case fileLook::unknown:
        break;
    }
    return "";
}

// Told once for each run of polls that find the same thing done to the file, so that someone
// who keeps at it is not answered a line a second.
void tellPutBack(fileLook look, writerState* state) {
    const std::string what = whatBecameOfIt(look);
    if (!what.empty() && what != state->lastPutBack) {
        say(state, fileShown() + " " + what + "; the record is written again");
    }
    state->lastPutBack = what;
}

// After a record could not be written, what is left of the one before: the file is removed, so
// that the panel shows no status rather than a stale one. What a message adds about it.
std::string removeStale() {
    const int error = removeStatusFile(workingFolder);
    if (error == 0) {
        return "; the old record was removed, so that no stale status shows";
    }
    if (error == ENOENT) {
        return "; no status file is left";
    }
    return std::string("; nor could the old record be removed: ") + std::strerror(error);
}

// Why a record is not in the file, and what became of the one before.
struct writeFailure {
    std::string cause;
    std::string removal;
};

enum class kept {
    held,      // the file holds the record
    notHeld,   // it could not be written; the old record was removed where it could be
    folderEnd, // a folder in the file's place: the writer ends
};

// Keeps the file holding `record`: written when it differs from the record in place, and put
// back when the file is not the one written or not as written.
kept keepRecord(const writerRecord* record, writerState* state, writeFailure* failure) {
    const std::string bytes = formatStatusRecord(&record->status, record->user);
    const fileLook look = lookAtStatusFile(workingFolder, &state->file);
    if (look == fileLook::folder) {
        const replaceResult refused{replaceOutcome::folderInPlace, 0, {}};
        say(state, describeReplaceFailure(&refused, workingFolder));
        return kept::folderEnd;
    }
    const bool same = !state->file.bytes.empty() && bytes == state->file.bytes;
    if (same && (look == fileLook::intact || look == fileLook::unknown)) {
        state->lastPutBack.clear();
        return kept::held;
    }
    if (same) {
        tellPutBack(look, state);
    }
    const replaceResult result = replaceStatusFile(workingFolder, bytes);
    if (result.outcome == replaceOutcome::folderInPlace) {
        say(state, describeReplaceFailure(&result, workingFolder));
        return kept::folderEnd;
    }
    if (result.outcome != replaceOutcome::replaced) {
        state->file.bytes.clear();
        failure->cause = describeReplaceFailure(&result, workingFolder);
        failure->removal = removeStale();
        return kept::notHeld;
    }
    state->file = {bytes, result.written, false, {}};
    state->lastWriteFailure.clear();
    return kept::held;
}

// A failure to write is told once, until the record is written again or the failure changes.
// The removal is told with it, once: a failure after it finds no file left to remove.
bool keepRecordWhilePolling(const writerRecord* record, writerState* state) {
    writeFailure failure;
    const kept outcome = keepRecord(record, state, &failure);
    if (outcome == kept::notHeld && failure.cause != state->lastWriteFailure) {
        say(state, failure.cause + failure.removal);
        state->lastWriteFailure = failure.cause;
    }
    return outcome != kept::folderEnd;
}

// getcwd rather than std::filesystem::current_path, which brings a megabyte of code into the
// statically linked writer and half a megabyte into its resident pages.
startFolder folderStartedIn() {
    startFolder folder{{}, {0, 0}};
    std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
    struct stat named {};
    if (here != nullptr && stat(here.get(), &named) == 0) {
        folder.path = here.get();
        folder.identity = {named.st_dev, named.st_ino};
    }
    return folder;
}

// Whether the folder the writer runs in is no longer the one of its path: removed (its link
// count is 0 then, even where the same inode number comes back for a new folder of the same
// name, as ext4 may give it), or moved away with another folder made in its place (only the
// path tells that). A stat of each: the cost of one path lookup a second.
bool folderGone(const startFolder* folder) {
    struct stat here {};
    if (stat(workingFolder, &here) != 0) {
        return errno == ENOENT;
    }
    if (here.st_nlink == 0) {
        return true;
    }
    if (folder->path.empty()) {
        return false;
    }
    struct stat named {};
    if (stat(folder->path.c_str(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return named.st_dev != folder->identity.device || named.st_ino != folder->identity.inode;
}

std::string folderShown(const startFolder* folder) {
    return folder->path.empty() ? "its working folder"
                                : "the working folder '" + folder->path + "'";
}

// The last record: the one for an unknown status. Where it cannot be written, no record is
// better than the last one, so the file goes; the writer then ends with 1, told in one line.
int writeLastRecord(writerState* state) {
    const writerRecord unknown = unknownRecord();
    writeFailure failure;
    switch (keepRecord(&unknown, state, &failure)) {
    case kept::held:
        return 0;
    case kept::folderEnd:
        return failed;
    case kept::notHeld:
        break;
    }
    say(state, "cannot write the record for an unknown status: " + failure.cause + failure.removal);
    return failed;
}

} // namespace

int runWriter(const statusPoll& poll) {
    writerState state{
        {0, false}, folderStartedIn(), {{}, {0, 0}, false, {}}, pollOutcome::answered, false, {},
        {}};
    removeStaleTemporaries(workingFolder);
    for (;;) {
        const pollClock::time_point started = pollClock::now();
        const polledStatus result = poll();
        // A poll cut short by the signal tells nothing of the printer.
        if (stopSignalPending()) {
            break;
        }
        if (folderGone(&state.folder)) {
            // A panel that still runs in a folder moved away is left no stale status either;
            // in one removed, nothing can be written, and nothing is left to show.
            const writerRecord unknown = unknownRecord();
            replaceStatusFile(workingFolder, formatStatusRecord(&unknown.status, unknown.user));
            say(&state, folderShown(&state.folder) +
                            " was removed or replaced; ending, so that the writer is started "
                            "again in the folder now there");
            return failed;
        }
        reportOutcome(&result, &state);
        if (!keepRecordWhilePolling(&result.record, &state)) {
            return failed;
        }
        if (waitForNextPoll(started + std::chrono::seconds(1))) {
            break;
        }
    }
    return writeLastRecord(&state);
}
