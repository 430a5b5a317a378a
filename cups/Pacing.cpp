/*
 * Stop signals stay blocked, and so pending, until waitForNextPoll takes one with sigtimedwait.
 * holdStopSignals has to come first, or a signal would take its default action. stopSignalPending
 * only looks, leaving the signal for waitForNextPoll.
 */
#include "Pacing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        sigaddset(&set, signal);
    }
    return set;
}

void holdStopSignals() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopSignalPending() {
    const sigset_t stops = stopSignals();
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&stops, signal) == 1 && sigismember(&pending, signal) == 1) {
            return true;
        }
    }
    return false;
}

bool waitForNextPoll(pollClock::time_point deadline) {
    const sigset_t set = stopSignals();
    for (;;) {
        // A deadline already past gives a zero wait, not a negative one, and a signal already
        // pending is still taken.
        const auto left = std::max(deadline - pollClock::now(), pollClock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        // 1.75 s left gives 1 s and 750000000 ns; tv_nsec must stay below a second.
        const timespec wait{static_cast<time_t>(seconds.count()),
                            static_cast<long>((left - seconds).count())};
        if (sigtimedwait(&set, nullptr, &wait) >= 0) {
            return true;
        }
        if (errno == EAGAIN) {
            return false;
        }
        // EINTR: another signal, handled or ignored; wait out the rest.
    }
}
