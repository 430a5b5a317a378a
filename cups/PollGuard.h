// One deadline for the whole of a poll, kept by a means no peer can defeat. libcups bounds
// each of its waits, not a request: it reads every header line inside one call and restarts
// its wait at each byte, starts TLS with waits of its own, and makes a connection again with
// a time-out of 30 s. So while a poll runs, a timer ticks; once the deadline has passed, or a
// stop signal is pending, or the connection has brought in more than an answer may hold, each
// tick cuts every socket the process holds, and whatever libcups waits for ends at once.
// The writer holds no socket but its printer's: main closes every inherited descriptor above
// standard error, and opens standard input, output and error where they are closed, so that no
// socket is ever one of them.
#pragma once

#include "Pacing.h"

#include <atomic>
#include <cstdint>
#include <ctime>

// Why a guard cut its poll short.
enum class guardCut : int {
    none,
    deadline, // the poll's time ran out
    stop,     // a stop signal is pending
    flood,    // the connection brought in more than an answer and its header may hold
};

// The timer and what its tick reads: atomics only, since the tick is a signal handler. It
// lives as long as the source, since a tick already queued may still come after a poll ends.
struct pollGuard {
    timer_t timer;
    bool made;                                 // the timer exists
    int nothing = -1;                          // /dev/null, put in each cut socket's place
    std::atomic<bool> polling;                 // a poll is under way
    std::atomic<std::int64_t> deadlineNs;      // its deadline, in CLOCK_MONOTONIC nanoseconds
    std::atomic<int> watched;                  // the connection's descriptor, or -1
    std::atomic<std::uint64_t> receivedBefore; // what it had brought in before the request
    std::atomic<int> cut;                      // a guardCut
};

// The most a connection may bring in within one request: the answer, bounded by the reader
// (IppConnection.h), and a header block no printer's answer comes near.
inline constexpr std::uint64_t largestExchange = 512 * 1024;

// A poll's time: the status must show as unknown within 3 s of the printer ceasing to answer,
// and a poll begins at most a second after the last one that was answered.
inline constexpr auto pollBudget = std::chrono::milliseconds(1500);

// Makes the timer, takes its signal and opens /dev/null. False where either cannot be had; every
// poll then still ends by libcups's own waits, each bounded by what is left of the poll's time.
bool makeGuard(pollGuard* guard);

// Starts the guard of one poll, which ends `budget` from now.
void startGuard(pollGuard* guard, pollClock::duration budget);

// The connection a request is about to be sent on: counted from what it has brought in so far.
void watchConnection(pollGuard* guard, int descriptor);

// What is left of the poll's time; zero once it has passed, or a cut was made.
pollClock::duration timeLeft(const pollGuard* guard);

// Why the poll was cut short, if it was: checked now, not only at the last tick.
guardCut cutOf(pollGuard* guard);

// Stops the ticks; the sockets are left as they are.
void stopGuard(pollGuard* guard);

// Deletes the timer and closes /dev/null.
void dropGuard(pollGuard* guard);
