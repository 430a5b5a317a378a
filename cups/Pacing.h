// The writer's pacing: one poll a second, start to start, and the signals that end it taken
// only between polls (a poll in progress is cut short, never a record), so that it always ends
// by writing the record for an unknown status.
#pragma once

#include <chrono>
#include <csignal>

using pollClock = std::chrono::steady_clock;

// Every signal whose default action would end the writer with a stale record left in the
// file: SIGTERM and SIGINT, and SIGHUP (the terminal closed), SIGQUIT, SIGUSR1, SIGUSR2 and
// SIGALRM. SIGPIPE is not among them: it is ignored, so that a connection or a pipe that
// breaks is an error of one call and not the end of the process.
sigset_t stopSignals();

// Blocks the stop signals, so that they wait for waitForNextPoll, and ignores SIGPIPE.
void holdStopSignals();

// Whether a stop signal waits to be taken. Safe in a signal handler.
bool stopSignalPending();

// Waits until `deadline`, or until a stop signal arrives. Returns true when one arrived (also
// one that came during the poll), false at the deadline.
bool waitForNextPoll(pollClock::time_point deadline);
