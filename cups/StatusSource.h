// What the writer's loop asks of a source of the printer's status, and nothing more: a source
// is anything that, asked once a poll, gives the record to show and says how it went. The
// loop knows no protocol; the IPP source (IppSource.h) is one such source, and another is a
// file of its own and a line in main.
#pragma once

#include "LCDInterface.h"

#include <functional>
#include <string>

// One record of the status file and its user.
struct writerRecord {
    printerStatus status;
    std::string user; // one word of 1 to 7 bytes
};

// The record while the status is not known: the server or printer cannot be reached, or the
// queue does not exist. State 0, ink -1, paper -1, waiting 0, user "-".
writerRecord unknownRecord();

enum class pollOutcome {
    answered,    // the record is the printer's status
    notFound,    // the server answers, but has no such queue (or no default destination)
    unreachable, // no connection, no answer in time, or the connection broke
    refused,     // the server answers, but not with the status (an HTTP or IPP error)
};

struct polledStatus {
    pollOutcome outcome;
    writerRecord record;     // unknownRecord() unless answered
    std::string reason;      // for anything but answered: what went wrong, for a message
    std::string destination; // how messages name what was asked: "'Office' on host:631"
    std::string server;      // how messages name the server or printer asked
};

// One poll of a source, bounded in time by the source itself (a few seconds at most) and cut
// short when a stop signal (Pacing.h) is pending; what such a poll gives is not the printer's
// status, and the loop takes the signal before it reports or writes anything of it.
using statusPoll = std::function<polledStatus()>;
