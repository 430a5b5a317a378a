/*
 * Paces a loop by the monotonic clock, which setting the system time does not move. The stop
 * signals must be blocked with holdStopSignals before the first waitForNextPoll, since
 * sigtimedwait can only collect a signal that is held pending.
 */
#include "Pacing.h"

#include <cerrno>
#include <csignal>

namespace {

constexpr long nanosecondsPerSecond = 1'000'000'000;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool reached(timespec now, timespec deadline) {
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Needs a deadline not yet reached. From 10.9 s to 12.1 s the parts differ by 2 s and -0.8 s,
// which the borrow makes 1 s and 0.2 s.
timespec until(timespec now, timespec deadline) {
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
        left.tv_nsec += nanosecondsPerSecond;
        --left.tv_sec;
    }
    return left;
}

} // namespace

void holdStopSignals() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec secondsAfter(timespec start, long seconds) {
    start.tv_sec += seconds;
    return start;
}

bool waitForNextPoll(timespec deadline) {
    const sigset_t set = stopSignals();
    for (;;) {
        const timespec now = monotonicNow();
        // A poll that overran gets a wait of zero, which still picks up a pending stop signal.
        const timespec left = reached(now, deadline) ? timespec{0, 0} : until(now, deadline);
        if (sigtimedwait(&set, nullptr, &left) >= 0) {
            return true;
        }
        if (errno == EAGAIN) {
            return false;
        }
        // EINTR: another signal, handled or ignored; wait out the rest.
    }
}
