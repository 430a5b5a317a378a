#include "WriterLoop.h"

#include "Pacing.h"
#include "StatusFile.h"

#include <cstdio>
#include <string>

namespace {

constexpr int failed = 1;
constexpr char workingFolder[] = ".";

// What the writer has told and written so far, so that it tells each change once.
struct writerState {
    std::string written;          // the record last put in the file; empty before the first
    pollOutcome shownOutcome;     // the outcome last reported
    bool reportedAny;             // whether an outcome has been reported at all
    std::string lastWriteFailure; // the last failure to write, reported once
};

void say(const std::string& line) {
    std::fprintf(stderr, "lcd-panel-cups: %s\n", escapedForMessage(line).c_str());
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
        say(result->destination + " answers again");
        break;
    case pollOutcome::unreachable:
        say("cannot reach " + result->server + ": " + result->reason +
            "; the status shows as unknown");
        break;
    case pollOutcome::notFound:
        say(result->destination + ": " + result->reason + "; the status shows as unknown");
        break;
    case pollOutcome::refused:
        say(result->destination + " refused its status: " + result->reason +
            "; the status shows as unknown");
        break;
    }
}

// Puts the record in the file unless it is the one already there. False when the file's place
// holds a folder, which ends the writer.
bool writeRecord(const writerRecord* record, writerState* state) {
    const std::string bytes = formatStatusRecord(&record->status, record->user);
    if (bytes == state->written) {
        return true;
    }
    const replaceResult result = replaceStatusFile(workingFolder, bytes);
    if (result.outcome == replaceOutcome::folderInPlace) {
        say(describeReplaceFailure(&result, workingFolder));
        return false;
    }
    if (result.outcome != replaceOutcome::replaced) {
        const std::string failure = describeReplaceFailure(&result, workingFolder);
        if (failure != state->lastWriteFailure) {
            say(failure);
            state->lastWriteFailure = failure;
        }
        state->written.clear();
        return true;
    }
    state->written = bytes;
    state->lastWriteFailure.clear();
    return true;
}

} // namespace

int runWriter(const statusPoll& poll) {
    writerState state{{}, pollOutcome::answered, false, {}};
    const writerRecord unknown = unknownRecord();
    for (;;) {
        const pollClock::time_point started = pollClock::now();
        const polledStatus result = poll();
        reportOutcome(&result, &state);
        if (!writeRecord(&result.record, &state)) {
            return failed;
        }
        if (waitForNextPoll(started + std::chrono::seconds(1))) {
            break;
        }
    }
    return writeRecord(&unknown, &state) ? 0 : failed;
}
