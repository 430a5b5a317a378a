/*
 * Reduces the attributes of IPP answers to the few numbers and the one name of a writerRecord.
 * Each reader looks up its own attribute and checks type, count and range, so that a missing or
 * malformed value becomes the "unknown" of that field and never spoils the others.
 * recordFromAnswers puts the readers together; jobsMarkOf and holdsAJob instead help the polling
 * code decide whether it must ask for jobs, and which. The answers stay the caller's, and what is
 * returned holds no pointer into them.
 */
#include "StatusFromIpp.h"

#include "OwnerName.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

const char* const printerAttributesAsked[] = {"marker-levels",         "printer-input-tray",
                                              "printer-state",         "printer-state-change-time",
                                              "printer-state-reasons", "queued-job-count"};
const int printerAttributesAskedCount = std::size(printerAttributesAsked);
const char* const jobAttributesAsked[] = {"job-id", "job-originating-user-name", "job-state"};
const int jobAttributesAskedCount = std::size(jobAttributesAsked);

namespace {

// Serves both as the value for an unknown level or count and, within the searches, as the mark
// that nothing has been found yet.
constexpr std::int32_t notKnown = -1;
constexpr int printerIdle = 3;
constexpr int printerStopped = 5;

// An attribute of the printer's group with integer or enum values, or null.
ipp_attribute_t* numbers(ipp_t* answer, const char* name) {
    // IPP_TAG_ZERO matches a value of whatever type, so the type is checked afterwards. Callers
    // that accept only one of integer and enum check again.
    ipp_attribute_t* found = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    if (found == nullptr) {
        return nullptr;
    }
    const ipp_tag_t tag = ippGetValueTag(found);
    return tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM ? found : nullptr;
}

bool isStringTag(ipp_tag_t tag) {
    switch (tag) {
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
        return true;
    default:
        return false;
    }
}

// The value at `at` as bytes: an octetString's own length, a string's text.
std::string_view bytesOf(ipp_attribute_t* attribute, int at) {
    // An octetString need not end in a null byte, so its length has to come from libcups and not
    // from the text.
    if (ippGetValueTag(attribute) == IPP_TAG_STRING) {
        int length = 0;
        const void* data = ippGetOctetString(attribute, at, &length);
        if (data == nullptr || length <= 0) {
            return {};
        }
        return {static_cast<const char*>(data), static_cast<std::size_t>(length)};
    }
    if (!isStringTag(ippGetValueTag(attribute))) {
        return {};
    }
    const char* text = ippGetString(attribute, at, nullptr);
    return text == nullptr ? std::string_view{} : std::string_view{text};
}

// The level of one printer-input-tray value, "type=...;level=N;...": N when it is a count of
// sheets (0 or more), else -1 (the values -1, -2 and -3 mean other, unknown, some left).
std::int64_t trayLevel(std::string_view tray) {
    // Takes one field off the front in each round; the last may lack its semicolon. The first
    // "level=" field decides, even when its number is unusable: "type=other;level=250;" gives 250,
    // and "level=-2;level=5" gives -1.
    while (!tray.empty()) {
        const std::size_t end = tray.find(';');
        const std::string_view field = tray.substr(0, end);
        tray.remove_prefix(end == std::string_view::npos ? tray.size() : end + 1);
        constexpr std::string_view key = "level=";
        if (!field.starts_with(key)) {
            continue;
        }
        const std::string_view digits = field.substr(key.size());
        std::int32_t level = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), level);
        // The number must fill the field and fit in 32 bits, so "level=", "level=12x" and
        // "level=9999999999" all count as not known.
        const bool whole = parsed.ec == std::errc{} && parsed.ptr == digits.data() + digits.size();
        return whole && level >= 0 ? level : notKnown;
    }
    return notKnown;
}

// media-empty or media-needed, bare or with -error, -warning or -report.
bool isOutOfPaper(std::string_view reason) {
    constexpr std::string_view kinds[] = {"media-empty", "media-needed"};
    return std::ranges::any_of(kinds, [reason](std::string_view kind) {
        if (!reason.starts_with(kind)) {
            return false;
        }
        // The rest is compared whole, so a longer keyword that merely begins alike, such as
        // "media-needed-soon", does not count.
        const std::string_view suffix = reason.substr(kind.size());
        return suffix.empty() || suffix == "-error" || suffix == "-warning" || suffix == "-report";
    });
}

bool reportsOutOfPaper(ipp_t* printer) {
    ipp_attribute_t* reasons = ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_ZERO);
    if (reasons == nullptr) {
        return false;
    }
    const int count = ippGetCount(reasons);
    for (int at = 0; at < count; ++at) {
        if (isOutOfPaper(bytesOf(reasons, at))) {
            return true;
        }
    }
    return false;
}

struct jobSeen {
    int id;
    int state;
    const char* owner; // null where the server did not show it
};

constexpr int jobPending = 3;
constexpr int jobHeld = 4;
constexpr int jobProcessing = 5;
constexpr int jobProcessingStopped = 6;

// The next job of the answer from `*at` on, or false at its end. A job group's attributes run
// until the next group separator; anything of the wrong type is taken as missing.
bool nextJob(ipp_t* jobs, ipp_attribute_t** at, jobSeen* job) {
    // Steps over the operation attributes at the front and over the separator at which the
    // previous call stopped.
    while (*at != nullptr && ippGetGroupTag(*at) != IPP_TAG_JOB) {
        *at = ippNextAttribute(jobs);
    }
    if (*at == nullptr) {
        return false;
    }
    *job = {0, 0, nullptr};
    for (; *at != nullptr && ippGetGroupTag(*at) == IPP_TAG_JOB; *at = ippNextAttribute(jobs)) {
        const char* name = ippGetName(*at);
        const ipp_tag_t tag = ippGetValueTag(*at);
        // A separator has no name, and a job's attribute with several values is taken as missing.
        if (name == nullptr || ippGetCount(*at) != 1) {
            continue;
        }
        const std::string_view key = name;
        if (key == "job-id" && tag == IPP_TAG_INTEGER) {
            job->id = ippGetInteger(*at, 0);
        } else if (key == "job-state" && tag == IPP_TAG_ENUM) {
            job->state = ippGetInteger(*at, 0);
        } else if (key == "job-originating-user-name" &&
                   (tag == IPP_TAG_NAME || tag == IPP_TAG_NAMELANG)) {
            // The pointer leads into the answer and is good only until that is deleted.
            job->owner = ippGetString(*at, 0, nullptr);
        }
    }
    return true;
}

} // namespace

writerRecord unknownRecord() {
    return {{notKnown, notKnown, 0, 0}, unknownOwner};
}

// The lowest level stands for all markers, as it is the first to run out: 80, -2 and 35 give 35.
// Negative levels and those above 100 are passed over.
std::int32_t inkFromPrinter(ipp_t* printer) {
    ipp_attribute_t* levels = numbers(printer, "marker-levels");
    if (levels == nullptr) {
        return notKnown;
    }
    std::int32_t lowest = notKnown;
    const int count = ippGetCount(levels);
    for (int at = 0; at < count; ++at) {
        const int level = ippGetInteger(levels, at);
        if (level >= 0 && level <= 100 && (lowest == notKnown || level < lowest)) {
            lowest = level;
        }
    }
    return lowest;
}

// Adds up the trays that give a count: 250, -2 and 100 make 350. A tray at 0 still counts as
// known, so empty trays give 0 and not -1. The state reasons are consulted only when no tray gave
// a count.
std::int32_t paperFromPrinter(ipp_t* printer) {
    ipp_attribute_t* trays = ippFindAttribute(printer, "printer-input-tray", IPP_TAG_ZERO);
    std::int64_t sheets = 0;
    bool anyLevel = false;
    const int count = trays == nullptr ? 0 : ippGetCount(trays);
    for (int at = 0; at < count; ++at) {
        const std::int64_t level = trayLevel(bytesOf(trays, at));
        if (level >= 0) {
            anyLevel = true;
            // Capped at each step, so that the sum stays within 32 bits however many trays there
            // are; the addition itself is done in 64 bits and cannot overflow.
            sheets =
                std::min<std::int64_t>(sheets + level, std::numeric_limits<std::int32_t>::max());
        }
    }
    if (anyLevel) {
        return static_cast<std::int32_t>(sheets);
    }
    return reportsOutOfPaper(printer) ? 0 : notKnown;
}

// Tells "no jobs" (0) from "no usable count" (-1): pollOnce skips Get-Jobs only for 0, so a
// printer that gives no count is still asked.
std::int32_t queuedJobsOf(ipp_t* printer) {
    ipp_attribute_t* count = numbers(printer, "queued-job-count");
    if (count == nullptr || ippGetValueTag(count) != IPP_TAG_INTEGER || ippGetCount(count) != 1) {
        return notKnown;
    }
    const int queued = ippGetInteger(count, 0);
    return queued >= 0 ? queued : notKnown;
}

// Only the values 3 to 5 pass; the rest become 0, the state that unknownRecord also carries.
std::int32_t stateOf(ipp_t* printer) {
    ipp_attribute_t* state = numbers(printer, "printer-state");
    if (state == nullptr || ippGetValueTag(state) != IPP_TAG_ENUM || ippGetCount(state) != 1) {
        return 0;
    }
    const int value = ippGetInteger(state, 0);
    return value >= printerIdle && value <= printerStopped ? value : 0;
}

// A job in state 5 or 6 settles the owner at once, even when its name is not shown. Otherwise the
// lowest id among jobs in state 3 or 4 wins, whatever the order of the answer: 12 pending and 9
// held give the owner of 9.
std::string ownerFromJobs(ipp_t* jobs) {
    if (jobs == nullptr) {
        return unknownOwner;
    }
    jobSeen job{};
    jobSeen oldestWaiting{};
    bool anyWaiting = false;
    ipp_attribute_t* at = ippFirstAttribute(jobs);
    while (nextJob(jobs, &at, &job)) {
        if (job.state == jobProcessing || job.state == jobProcessingStopped) {
            return job.owner == nullptr ? unknownOwner : shownOwner(job.owner);
        }
        if ((job.state == jobPending || job.state == jobHeld) &&
            (!anyWaiting || job.id < oldestWaiting.id)) {
            oldestWaiting = job;
            anyWaiting = true;
        }
    }
    if (!anyWaiting || oldestWaiting.owner == nullptr) {
        return unknownOwner;
    }
    return shownOwner(oldestWaiting.owner);
}

// Without a single integer change time the mark is not known, and pollOnce then never reuses a
// remembered owner. Count and state are kept beside the time, so that a change in one of them also
// shows.
jobsMark jobsMarkOf(ipp_t* printer) {
    ipp_attribute_t* changed = numbers(printer, "printer-state-change-time");
    const bool known = changed != nullptr && ippGetValueTag(changed) == IPP_TAG_INTEGER &&
                       ippGetCount(changed) == 1;
    return {known, queuedJobsOf(printer), stateOf(printer), known ? ippGetInteger(changed, 0) : 0};
}

// Moves the answer's own reading position. That does no harm to ownerFromJobs, which starts again
// from the first attribute.
bool holdsAJob(ipp_t* jobs) {
    for (ipp_attribute_t* at = ippFirstAttribute(jobs); at != nullptr;
         at = ippNextAttribute(jobs)) {
        if (ippGetGroupTag(at) == IPP_TAG_JOB) {
            return true;
        }
    }
    return false;
}

// Null `jobs` gives unknownOwner, which pollOnce replaces when it still remembers the owner. An
// unknown count is written as 0, unlike the -1 kept for ink and paper.
writerRecord recordFromAnswers(ipp_t* printer, ipp_t* jobs) {
    const std::int32_t queued = queuedJobsOf(printer);
    return {{inkFromPrinter(printer), paperFromPrinter(printer), queued < 0 ? 0 : queued,
             stateOf(printer)},
            ownerFromJobs(jobs)};
}
