// The writer's pacing: one poll a second, start to start, and the stop signals taken only
// between polls, so that a record is never cut short by one.
#pragma once

#include <ctime>

// Blocks SIGTERM and SIGINT, so that they wait for waitForNextPoll, and ignores SIGPIPE, so
// that a connection that breaks is an error of a call and not the end of the process.
void holdStopSignals();

// The monotonic time now.
timespec monotonicNow();

// `start` plus whole seconds.
timespec secondsAfter(timespec start, long seconds);

// Waits until the monotonic clock reaches `deadline`, or until SIGTERM or SIGINT arrives.
// Returns true when one arrived (also one that came during the poll), false at the deadline.
bool waitForNextPoll(timespec deadline);
