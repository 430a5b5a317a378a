#include "PollGuard.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tick: often enough that a cut ends a wait well within the promises, seldom enough to
// cost nothing where an answer comes within a tick, as every answer of a working printer does.
constexpr long tickNs = 50'000'000;

// The writer holds a handful of descriptors, and libcups at most one socket for each address
// it tries at once (up to 100); no socket of the writer's lies above this.
constexpr int highestSocket = 4096;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A realtime signal, which nothing else in the writer sends or blocks.
int tickSignal() {
    return SIGRTMIN;
}

std::uint64_t bytesReceived(int descriptor) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (descriptor < 0 || getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        return 0; // not TCP (a scheduler's domain socket): bounded by the deadline alone
    }
    return info.tcpi_bytes_received;
}

guardCut cutDue(pollGuard* guard) {
    if (!guard->polling.load()) {
        return guardCut::none;
    }
    if (guard->cut.load() != static_cast<int>(guardCut::none)) {
        return static_cast<guardCut>(guard->cut.load());
    }
    if (monotonicNs() >= guard->deadlineNs.load()) {
        return guardCut::deadline;
    }
    if (stopSignalPending()) {
        return guardCut::stop;
    }
    // A connection made again inside libcups may have brought in less than the one before.
    const std::uint64_t received = bytesReceived(guard->watched.load());
    const std::uint64_t before = guard->receivedBefore.load();
    if (received > before && received - before > largestExchange) {
        return guardCut::flood;
    }
    return guardCut::none;
}

// A socket shut down still gives what it had received before, and a peer that floods header
// lines has libcups parse that for seconds more; so each socket is also replaced by
// /dev/null, which every read and write of libcups's then fails on at once. libcups closes
// the descriptor as it would have closed the socket.
void cutEverySocket(int nothing) {
    for (int descriptor = 3; descriptor <= highestSocket; ++descriptor) {
        struct stat what {};
        if (descriptor != nothing && fstat(descriptor, &what) == 0 && S_ISSOCK(what.st_mode)) {
            shutdown(descriptor, SHUT_RDWR);
            if (nothing >= 0) {
                dup2(nothing, descriptor);
            }
        }
    }
}

// qemu-user, which runs the tests of other machines' builds, hands x86 signal handlers a
// stack that is not 16-byte aligned, and the optimiser's aligned SSE stores on it then fault:
// the handler aligns its own.
#if defined(__x86_64__) || defined(__i386__)
#define LCD_PANEL_ALIGNS_ITS_STACK __attribute__((force_align_arg_pointer))
#else
#define LCD_PANEL_ALIGNS_ITS_STACK
#endif

// Every call made here is safe in a signal handler; errno is kept for the code interrupted.
LCD_PANEL_ALIGNS_ITS_STACK void tick(int /*signal*/, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    auto* guard = static_cast<pollGuard*>(info->si_value.sival_ptr);
    if (info->si_code == SI_TIMER && guard != nullptr && guard->polling.load()) {
        const guardCut due = cutDue(guard);
        if (due != guardCut::none) {
            guard->cut.store(static_cast<int>(due));
            cutEverySocket(guard->nothing);
        }
    }
    errno = savedErrno;
}

} // namespace

bool makeGuard(pollGuard* guard) {
    guard->made = false;
    guard->polling.store(false);
    guard->nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    guard->watched.store(-1);
    guard->cut.store(static_cast<int>(guardCut::none));
    struct sigaction action {};
    action.sa_sigaction = tick;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = tickSignal();
    event.sigev_value.sival_ptr = guard;
    if (sigaction(tickSignal(), &action, nullptr) != 0 ||
        timer_create(CLOCK_MONOTONIC, &event, &guard->timer) != 0) {
        return false;
    }
    guard->made = true;
    return true;
}

void startGuard(pollGuard* guard, pollClock::duration budget) {
    guard->deadlineNs.store(monotonicNs() +
                            std::chrono::duration_cast<std::chrono::nanoseconds>(budget).count());
    guard->watched.store(-1);
    guard->receivedBefore.store(0);
    guard->cut.store(static_cast<int>(guardCut::none));
    guard->polling.store(true);
    if (guard->made) {
        const itimerspec every{{0, tickNs}, {0, tickNs}};
        timer_settime(guard->timer, 0, &every, nullptr);
    }
}

void watchConnection(pollGuard* guard, int descriptor) {
    guard->receivedBefore.store(bytesReceived(descriptor));
    guard->watched.store(descriptor);
}

pollClock::duration timeLeft(const pollGuard* guard) {
    if (guard->cut.load() != static_cast<int>(guardCut::none)) {
        return pollClock::duration::zero();
    }
    const std::int64_t left = guard->deadlineNs.load() - monotonicNs();
    return left > 0
               ? std::chrono::duration_cast<pollClock::duration>(std::chrono::nanoseconds(left))
               : pollClock::duration::zero();
}

guardCut cutOf(pollGuard* guard) {
    const guardCut due = cutDue(guard);
    if (due != guardCut::none) {
        guard->cut.store(static_cast<int>(due));
    }
    return due;
}

void stopGuard(pollGuard* guard) {
    guard->polling.store(false);
    if (guard->made) {
        const itimerspec never{};
        timer_settime(guard->timer, 0, &never, nullptr);
    }
    guard->watched.store(-1);
}

void dropGuard(pollGuard* guard) {
    stopGuard(guard);
    if (guard->made) {
        timer_delete(guard->timer);
        guard->made = false;
    }
    if (guard->nothing >= 0) {
        close(guard->nothing);
        guard->nothing = -1;
    }
}
