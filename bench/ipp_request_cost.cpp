// Sends COUNT rounds of requests to a CUPS queue over one kept connection, built as the status
// writer builds them, so that bench/cups_cost.sh can read the scheduler's CPU before and after
// and tell what the requests cost it:
//
//   ipp-request-cost [--handshake] SERVER QUEUE KIND[,KIND...] COUNT [PAUSE_MS]
//
// SERVER is HOST:PORT or a domain socket's path. A round sends one request of each KIND, in
// the order given:
//   printer        Get-Printer-Attributes with the writer's attributes
//   jobs           Get-Jobs as the writer asks it (not-completed, its limit, its attributes)
//   notifications  Get-Notifications on a pull (ippget) subscription to the printer's and its
//                  jobs' changes, made first and cancelled at the end
//   default        CUPS-Get-Default with the writer's attributes and printer-name, as the
//                  writer asks a scheduler for the default destination's status
//   printer-all    Get-Printer-Attributes with every attribute, for contrast
// Rounds follow one another at once, or one every PAUSE_MS milliseconds: the scheduler and the
// client then start each round with cold caches, as they do for a writer that asks once a
// second. It prints one line: the kinds, the count, the wall seconds, its own CPU per round in
// microseconds and the mean length of a round's answers in bytes. Exit status 1 if any
// request failed.
//
// With --handshake, so that the caller can leave the connection and the subscription out of
// what it measures, it prints "ready" once connected and subscribed and waits for a line on
// standard input before the first round, and after printing its line waits for another before
// it cancels the subscription and closes the connection.
#include "IppSource.h"
#include "StatusFromIpp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cups/cups.h>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr int usageError = 2;
constexpr int jobsAsked = 10; // as the writer asks (cups/IppSource.cpp)
constexpr int leaseSeconds = 3600;
constexpr int connectTimeoutMs = 30000;
constexpr int mostKinds = 4;
constexpr long nanosecondsPerSecond = 1'000'000'000;

// What a writer that follows the status by events needs to hear of: the printer's state,
// reasons and supplies, and jobs coming, changing and going (the waiting count and the owner).
constexpr const char* subscribedEvents[] = {"printer-state-changed", "printer-config-changed",
                                            "job-created", "job-completed", "job-state-changed"};

enum class requestKind { printer, jobs, notifications, serverDefault, printerAll };

struct target {
    std::string printerUri;
    std::string account; // the process's own, as the writer sends it; empty: none sent
};

struct subscription {
    int id;           // 0 while there is none
    int nextSequence; // the first event not yet fetched
};

// The requests of one round.
struct roundPlan {
    requestKind kinds[mostKinds];
    int count;
    bool notifies; // whether a subscription is needed
};

struct tally {
    long answered;
    long failed;
    double bytes; // summed over the answers
    ipp_status_t lastFailure;
};

bool kindNamed(std::string_view name, requestKind* kind) {
    if (name == "printer") {
        *kind = requestKind::printer;
    } else if (name == "jobs") {
        *kind = requestKind::jobs;
    } else if (name == "notifications") {
        *kind = requestKind::notifications;
    } else if (name == "default") {
        *kind = requestKind::serverDefault;
    } else if (name == "printer-all") {
        *kind = requestKind::printerAll;
    } else {
        return false;
    }
    return true;
}

ipp_t* newRequest(ipp_op_t operation, const target* to) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 to->printerUri.c_str());
    if (!to->account.empty()) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     to->account.c_str());
    }
    return request;
}

ipp_t* printerRequest(const target* to, bool everything) {
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, to);
    if (everything) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "all");
    } else {
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      printerAttributesAskedCount, nullptr, printerAttributesAsked);
    }
    return request;
}

ipp_t* jobsRequest(const target* to) {
    ipp_t* request = newRequest(IPP_OP_GET_JOBS, to);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", jobsAsked);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  jobAttributesAskedCount, nullptr, jobAttributesAsked);
    return request;
}

bool subscribe(http_t* http, const target* to, subscription* made) {
    ipp_t* request = newRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, to);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr,
                 "ippget");
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                  static_cast<int>(std::size(subscribedEvents)), nullptr, subscribedEvents);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  leaseSeconds);
    ipp_t* answer = cupsDoRequest(http, request, "/");
    ipp_attribute_t* id = answer == nullptr
                              ? nullptr
                              : ippFindAttribute(answer, "notify-subscription-id", IPP_TAG_INTEGER);
    made->id = id == nullptr ? 0 : ippGetInteger(id, 0);
    made->nextSequence = 1;
    if (made->id == 0) {
        std::fprintf(stderr, "ipp-request-cost: no subscription: %s\n", cupsLastErrorString());
    }
    ippDelete(answer);
    return made->id != 0;
}

ipp_t* notificationsRequest(const target* to, const subscription* from) {
    ipp_t* request = newRequest(IPP_OP_GET_NOTIFICATIONS, to);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", from->id);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                  from->nextSequence);
    ippAddBoolean(request, IPP_TAG_OPERATION, "notify-wait", 0);
    return request;
}

// The events of an answer are fetched once: the next request asks from the one after the last.
void notePulled(ipp_t* answer, subscription* from) {
    for (ipp_attribute_t* at = ippFirstAttribute(answer); at != nullptr;
         at = ippNextAttribute(answer)) {
        const char* name = ippGetName(at);
        if (name != nullptr && std::strcmp(name, "notify-sequence-number") == 0 &&
            ippGetInteger(at, 0) >= from->nextSequence) {
            from->nextSequence = ippGetInteger(at, 0) + 1;
        }
    }
}

void unsubscribe(http_t* http, const target* to, const subscription* made) {
    ipp_t* request = newRequest(IPP_OP_CANCEL_SUBSCRIPTION, to);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", made->id);
    ippDelete(cupsDoRequest(http, request, "/"));
}

ipp_t* requestOf(requestKind kind, const target* to, const subscription* from) {
    switch (kind) {
    case requestKind::printer:
        return printerRequest(to, false);
    case requestKind::printerAll:
        return printerRequest(to, true);
    case requestKind::jobs:
        return jobsRequest(to);
    case requestKind::notifications:
        return notificationsRequest(to, from);
    case requestKind::serverDefault:
        return newDefaultRequest();
    }
    return nullptr;
}

void ask(http_t* http, requestKind kind, const target* to, subscription* from, tally* counts) {
    ipp_t* answer = cupsDoRequest(http, requestOf(kind, to, from), "/");
    const ipp_status_t status = answer == nullptr ? cupsLastError() : ippGetStatusCode(answer);
    if (answer == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ++counts->failed;
        counts->lastFailure = status;
    } else {
        ++counts->answered;
        counts->bytes += static_cast<double>(ippLength(answer));
        if (kind == requestKind::notifications) {
            notePulled(answer, from);
        }
    }
    ippDelete(answer);
}

double secondsOf(timespec at) {
    return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

double ownCpuSeconds() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const auto seconds = [](timeval at) {
        return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_usec) / 1e6;
    };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return secondsOf(now);
}

// "printer,jobs": the kinds in order; false for an unknown kind or more than mostKinds.
bool planNamed(std::string_view names, roundPlan* plan) {
    *plan = {};
    for (;;) {
        const std::size_t comma = names.find(',');
        if (plan->count == mostKinds ||
            !kindNamed(names.substr(0, comma), &plan->kinds[plan->count])) {
            return false;
        }
        plan->notifies = plan->notifies || plan->kinds[plan->count] == requestKind::notifications;
        ++plan->count;
        if (comma == std::string_view::npos) {
            return true;
        }
        names.remove_prefix(comma + 1);
    }
}

bool countNamed(const char* text, long least, long* count) {
    char* end = nullptr;
    errno = 0;
    *count = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && *count >= least;
}

void waitUntil(timespec* deadline, long pauseMs) {
    deadline->tv_nsec += pauseMs % 1000 * 1'000'000;
    deadline->tv_sec += pauseMs / 1000 + deadline->tv_nsec / nanosecondsPerSecond;
    deadline->tv_nsec %= nanosecondsPerSecond;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline, nullptr) == EINTR) {
    }
}

// With --handshake: tells the caller where it is and waits for its line.
void handOver(bool handshake, const char* saying) {
    if (!handshake) {
        return;
    }
    if (saying != nullptr) {
        std::puts(saying);
    }
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

int usage() {
    std::fputs("usage: ipp-request-cost [--handshake] SERVER QUEUE KIND[,KIND...] COUNT "
               "[PAUSE_MS]\n"
               "KIND: printer, jobs, notifications, default, printer-all\n",
               stderr);
    return usageError;
}

} // namespace

int main(int argc, char** argv) {
    const bool handshake = argc > 1 && std::strcmp(argv[1], "--handshake") == 0;
    if (handshake) {
        --argc;
        ++argv;
    }
    roundPlan plan{};
    long count = 0;
    long pauseMs = 0;
    if ((argc != 5 && argc != 6) || !planNamed(argv[3], &plan) || !countNamed(argv[4], 1, &count) ||
        (argc == 6 && !countNamed(argv[5], 0, &pauseMs))) {
        return usage();
    }
    cupsSetServer(argv[1]);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr);
    if (http == nullptr) {
        std::fprintf(stderr, "ipp-request-cost: cannot connect to %s: %s\n", argv[1],
                     cupsLastErrorString());
        return 1;
    }
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", argv[2]);
    const target to{uri, ownAccount()};
    subscription from{0, 1};
    if (plan.notifies && !subscribe(http, &to, &from)) {
        httpClose(http);
        return 1;
    }
    tally counts{0, 0, 0.0, IPP_STATUS_OK};
    handOver(handshake, "ready");
    const double cpuBefore = ownCpuSeconds();
    const double started = monotonicSeconds();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (long round = 0; round < count; ++round) {
        if (pauseMs > 0 && round > 0) {
            waitUntil(&deadline, pauseMs);
        }
        for (int at = 0; at < plan.count; ++at) {
            ask(http, plan.kinds[at], &to, &from, &counts);
        }
    }
    const double wall = monotonicSeconds() - started;
    const double cpu = ownCpuSeconds() - cpuBefore;
    std::printf("%s %ld %.3f %.1f %.0f\n", argv[3], count, wall,
                cpu * 1e6 / static_cast<double>(count), counts.bytes / static_cast<double>(count));
    handOver(handshake, nullptr);
    if (from.id != 0) {
        unsubscribe(http, &to, &from);
    }
    httpClose(http);
    if (counts.failed > 0) {
        std::fprintf(stderr, "ipp-request-cost: %ld of %ld requests failed, the last: %s\n",
                     counts.failed, counts.failed + counts.answered,
                     ippErrorString(counts.lastFailure));
        return 1;
    }
    return 0;
}
