// Turning a printer's IPP answers into the record the panel shows. A printer's answers are
// outside input: any attribute may be missing, of the wrong type, empty or out of range, and
// every answer still gives a clean record (see docs/status-file.md for the table).
#pragma once

#include "StatusSource.h"

#include <cups/ipp.h>
#include <string>

// The attributes Get-Printer-Attributes asks for, and Get-Jobs.
extern const char* const printerAttributesAsked[];
extern const int printerAttributesAskedCount;
extern const char* const jobAttributesAsked[];
extern const int jobAttributesAskedCount;

// The lowest of the marker-levels in 0..100; -1 when none is.
std::int32_t inkFromPrinter(ipp_t* printer);

// The sheets in the input trays that report a level, summed (at most INT32_MAX); else 0 while
// printer-state-reasons holds media-empty or media-needed (in any form); else -1.
std::int32_t paperFromPrinter(ipp_t* printer);

// queued-job-count when it is a count, else -1.
std::int32_t queuedJobsOf(ipp_t* printer);

// printer-state when it is 3, 4 or 5, else 0.
std::int32_t stateOf(ipp_t* printer);

// The owner of the job being printed (processing or processing-stopped), else of the oldest
// (lowest job-id) job pending or held; unknownOwner where there is none or it is not shown.
// `jobs` may be null.
std::string ownerFromJobs(ipp_t* jobs);

// What of the printer's answer tells that its jobs moved on: a job that ends or starts
// changes the count or the state, and the state's change time; where the time is known and
// the mark is as before, the job being printed is the one it was.
struct jobsMark {
    bool known; // the printer gives printer-state-change-time
    std::int32_t queued;
    std::int32_t state;
    int changeTime;

    bool operator==(const jobsMark&) const = default;
};

jobsMark jobsMarkOf(ipp_t* printer);

// Whether the answer to Get-Jobs holds a job at all.
bool holdsAJob(ipp_t* jobs);

// The whole record from the two answers; `jobs` may be null (not asked, or refused).
writerRecord recordFromAnswers(ipp_t* printer, ipp_t* jobs);
