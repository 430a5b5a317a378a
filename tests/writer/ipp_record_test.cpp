// A printer's answers are outside input: whatever attributes they hold, of whatever type and
// size, the record is clean, and where they are well formed it is what they say.
#include "OwnerName.h"
#include "StatusFile.h"
#include "StatusFromIpp.h"

#include <climits>
#include <cups/ipp.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets `ippAnswer` own a message: `ippDelete` frees it together with its attributes, so pointers
// got from `get()` must not outlive the owner.
struct ippDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using ippAnswer = std::unique_ptr<ipp_t, ippDeleter>;

// An answer to Get-Printer-Attributes: the operation group, then the printer's group, filled
// by `fill`.
// An answer to `operation`, with the operation group a server puts in it.
ippAnswer answerTo(ipp_op_t operation) {
    // The request is needed only while the response is made from it, and is freed on return. The
    // response has its own copies of the charset and language attributes it takes over.
    const ippAnswer request(ippNewRequest(operation));
    return ippAnswer(ippNewResponse(request.get()));
}

// `fill` borrows the message and must not delete it. It runs before this function returns, so a
// lambda passed here may capture the caller's locals by reference.
ippAnswer printerAnswer(const std::function<void(ipp_t*)>& fill) {
    ippAnswer answer = answerTo(IPP_OP_GET_PRINTER_ATTRIBUTES);
    fill(answer.get());
    return answer;
}

// The tag is the caller's choice so that a right number can be sent under a wrong type, such as a
// `printer-state` of 4 tagged as an integer instead of an enum.
void addIntegers(ipp_t* answer, ipp_tag_t tag, const char* name, const std::vector<int>& values) {
    ippAddIntegers(answer, IPP_TAG_PRINTER, tag, name, static_cast<int>(values.size()),
                   values.data());
}

void addStrings(ipp_t* answer, ipp_tag_t group, ipp_tag_t tag, const char* name,
                const std::vector<std::string>& values) {
    // These pointers borrow from `values` and last only for this call. That is enough, because
    // `ippAddStrings` copies the strings unless the tag carries the CUPS constant flag.
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values) {
        texts.push_back(value.c_str());
    }
    ippAddStrings(answer, group, tag, name, static_cast<int>(texts.size()), nullptr, texts.data());
}

// Puts the trays into one attribute with several values, as a printer sends them, rather than
// several attributes of one name. With no trays the attribute is left out altogether.
void addTrays(ipp_t* answer, const std::vector<std::string>& trays) {
    ipp_attribute_t* attribute = nullptr;
    for (const std::string& tray : trays) {
        if (attribute == nullptr) {
            attribute = ippAddOctetString(answer, IPP_TAG_PRINTER, "printer-input-tray",
                                          tray.data(), static_cast<int>(tray.size()));
        } else {
            // The index is the current count, one past the last value, so the call appends. The
            // attribute is passed by address because growing it may move it, and the next turn
            // needs the new pointer.
            ippSetOctetString(answer, &attribute, ippGetCount(attribute), tray.data(),
                              static_cast<int>(tray.size()));
        }
    }
}

TEST(IppRecord, InkIsTheLowestMarkerLevelInZeroToAHundred) {
    struct inkCase {
        const char* what;
        std::vector<int> levels;
        std::int32_t ink;
    };
    // Only values from 0 to 100 compete for the minimum, and -1 is the result when none is left.
    // In {-3, 64, -1} a plain minimum would give -3; leaving the negatives out gives 64.
    const inkCase cases[] = {
        {"one marker", {57}, 57},
        {"the supply that runs out first", {57, 12, 80}, 12},
        {"empty is a level", {40, 0}, 0},
        {"full is a level", {100}, 100},
        {"the sentinels are not levels", {-1, -2, -3}, -1},
        {"a level among sentinels", {-3, 64, -1}, 64},
        {"out of range", {101, INT_MAX, -4, INT_MIN}, -1},
        {"out of range beside a level", {101, 99}, 99},
    };
    for (const inkCase& c : cases) {
        const ippAnswer answer = printerAnswer(
            [&](ipp_t* a) { addIntegers(a, IPP_TAG_INTEGER, "marker-levels", c.levels); });
        EXPECT_EQ(inkFromPrinter(answer.get()), c.ink) << c.what;
    }
    const ippAnswer none = printerAnswer([](ipp_t*) {});
    EXPECT_EQ(inkFromPrinter(none.get()), -1) << "no markers";
    // Here the digits are fine but the type is keyword, so the values must not be parsed into a
    // level.
    const ippAnswer asText = printerAnswer([](ipp_t* a) {
        addStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "marker-levels", {"57", "12"});
    });
    EXPECT_EQ(inkFromPrinter(asText.get()), -1) << "levels of the wrong type";
}

TEST(IppRecord, PaperIsTheSheetsInTheTraysElseZeroWhileMediaIsEmptyElseUnknown) {
    struct paperCase {
        const char* what;
        std::vector<std::string> trays;
        std::vector<std::string> reasons;
        std::int32_t paper;
    };
    const std::string full = "type=sheetFeedAutoRemovableTray;mediafeed=0;mediaxfeed=0;"
                             "maxcapacity=250;level=250;status=0;name=Tray 1;";
    // Known levels are added up: 250 + 100 + 0 gives 350. Two levels of 2147483647 would make
    // 4294967294, so the sum stays at INT32_MAX. A level that is itself too large is dropped
    // instead, which leaves the 7 beside it. The reasons matter only when no tray gives a level,
    // as the row with level 30 and `media-needed-error` shows.
    const paperCase cases[] = {
        {"one tray", {full}, {"none"}, 250},
        {"trays summed", {full, "level=100;name=Tray 2;", "name=Manual;level=0"}, {}, 350},
        {"trays of unknown level are left out", {"level=-2;", "level=-3", "level=40"}, {}, 40},
        {"no tray knows its level", {"level=-2;", "type=other"}, {}, -1},
        {"levels that are not numbers", {"level=;", "level=12a;", "level=+5;", "xlevel=9"}, {}, -1},
        {"a sum past 32 bits stops at the largest",
         {"level=2147483647", "level=2147483647"},
         {},
         INT32_MAX},
        {"a level past 32 bits is not a level", {"level=99999999999", "level=7"}, {}, 7},
        {"media empty", {}, {"media-empty-error"}, 0},
        {"media needed, as a warning", {}, {"other", "media-needed-warning"}, 0},
        {"media empty, bare", {}, {"media-empty"}, 0},
        {"media empty, as a report", {}, {"media-empty-report"}, 0},
        {"a reason that only starts alike", {}, {"media-empty-soon", "media-jam-error"}, -1},
        {"trays that report a level come first", {"level=30"}, {"media-needed-error"}, 30},
        {"nothing known", {}, {"none"}, -1},
    };
    for (const paperCase& c : cases) {
        const ippAnswer answer = printerAnswer([&](ipp_t* a) {
            addTrays(a, c.trays);
            // A row without reasons leaves the attribute out, rather than sending one that has no
            // values.
            if (!c.reasons.empty()) {
                addStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", c.reasons);
            }
        });
        EXPECT_EQ(paperFromPrinter(answer.get()), c.paper) << c.what;
    }
    const ippAnswer asText = printerAnswer([](ipp_t* a) {
        addStrings(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-input-tray", {"level=12;"});
    });
    EXPECT_EQ(paperFromPrinter(asText.get()), 12) << "a tray sent as text";
}

TEST(IppRecord, StateAndWaitingAreTheNumbersTheServerGivesWhenTheyAreWhatTheySay) {
    struct numbersCase {
        const char* what;
        std::function<void(ipp_t*)> fill;
        std::int32_t state;
        std::int32_t waiting;
    };
    // Each number falls back to 0 by itself: a bad or absent state does not spoil the count, nor
    // the reverse. A state counts only as a single enum from 3 to 5, so {3, 4} gives 0 even though
    // both members are valid.
    const numbersCase cases[] = {
        {"idle and empty",
         [](ipp_t* a) {
             addIntegers(a, IPP_TAG_ENUM, "printer-state", {3});
             addIntegers(a, IPP_TAG_INTEGER, "queued-job-count", {0});
         },
         3, 0},
        {"printing with jobs waiting",
         [](ipp_t* a) {
             addIntegers(a, IPP_TAG_ENUM, "printer-state", {4});
             addIntegers(a, IPP_TAG_INTEGER, "queued-job-count", {3});
         },
         4, 3},
        {"stopped", [](ipp_t* a) { addIntegers(a, IPP_TAG_ENUM, "printer-state", {5}); }, 5, 0},
        {"a state IPP does not have",
         [](ipp_t* a) { addIntegers(a, IPP_TAG_ENUM, "printer-state", {9}); }, 0, 0},
        {"a state of the wrong type",
         [](ipp_t* a) { addIntegers(a, IPP_TAG_INTEGER, "printer-state", {4}); }, 0, 0},
        {"a set of states",
         [](ipp_t* a) {
             addIntegers(a, IPP_TAG_ENUM, "printer-state", {3, 4});
         },
         0, 0},
        {"a negative count",
         [](ipp_t* a) { addIntegers(a, IPP_TAG_INTEGER, "queued-job-count", {-5}); }, 0, 0},
        {"a count as text",
         [](ipp_t* a) { addStrings(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "queued-job-count", {"3"}); },
         0, 0},
        {"the largest count",
         [](ipp_t* a) { addIntegers(a, IPP_TAG_INTEGER, "queued-job-count", {INT_MAX}); }, 0,
         INT_MAX},
        {"nothing at all", [](ipp_t*) {}, 0, 0},
    };
    for (const numbersCase& c : cases) {
        const ippAnswer answer = printerAnswer(c.fill);
        // The null stands for a jobs answer that was not obtained; state and count have to come
        // from the printer's answer alone.
        const writerRecord record = recordFromAnswers(answer.get(), nullptr);
        EXPECT_EQ(record.status.currentState, c.state) << c.what;
        EXPECT_EQ(record.status.waitingCount, c.waiting) << c.what;
    }
}

struct jobSent {
    int id;
    int state;         // 0: leave job-state out
    const char* owner; // null: the server hides it
};

// Builds the answer job by job in the order given, so a row can list jobs out of age order. `held`
// is not const because the owning pointer is moved out on return.
ippAnswer jobsAnswer(const std::vector<jobSent>& jobs) {
    ippAnswer held = answerTo(IPP_OP_GET_JOBS);
    ipp_t* answer = held.get();
    for (const jobSent& job : jobs) {
        // The separator starts a new group. Without it the attributes of neighbouring jobs would
        // run together, and an owner could no longer be matched to its job.
        ippAddSeparator(answer);
        ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", job.id);
        if (job.state != 0) {
            ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", job.state);
        }
        if (job.owner != nullptr) {
            ippAddString(answer, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr,
                         job.owner);
        }
    }
    return held;
}

TEST(IppRecord, TheUserIsThePrintingJobsOwnerElseTheOldestWaitingJobsElseADash) {
    struct ownerCase {
        const char* what;
        std::vector<jobSent> jobs;
        std::string user;
    };
    // States 5 and 6 count as printing, 3 and 4 as waiting, and 7 to 9 as over. Oldest means the
    // lowest id, not the first listed: of 9, 7 and 8, job 7 gives "bob". A hidden owner gives a
    // dash and does not pass the turn to the next job, since that would name the wrong person. The
    // Korean name takes 9 bytes, three a syllable; 7 may be kept, so two whole syllables, 6 bytes,
    // remain.
    const ownerCase cases[] = {
        {"no jobs", {}, "-"},
        {"the printing job", {{7, 3, "bob"}, {5, 5, "alice"}, {9, 3, "carol"}}, "alice"},
        {"a printing job the printer stopped", {{4, 3, "bob"}, {6, 6, "dave"}}, "dave"},
        {"the oldest pending job", {{9, 3, "carol"}, {7, 3, "bob"}, {8, 4, "held"}}, "bob"},
        {"a held job waits too", {{12, 4, "held"}}, "held"},
        {"completed, cancelled and aborted jobs do not count",
         {{1, 9, "done"}, {2, 7, "gone"}, {3, 8, "failed"}},
         "-"},
        {"a job without a state", {{3, 0, "nobody"}}, "-"},
        {"the owner hidden by the server", {{5, 5, nullptr}, {6, 3, "bob"}}, "-"},
        {"the oldest waiting owner hidden", {{2, 3, nullptr}, {6, 3, "bob"}}, "-"},
        {"the owner made one word", {{5, 5, "김철수"}}, "김철"},
        {"an empty owner", {{5, 5, ""}}, "-"},
    };
    for (const ownerCase& c : cases) {
        const ippAnswer answer = jobsAnswer(c.jobs);
        EXPECT_EQ(ownerFromJobs(answer.get()), c.user) << c.what;
    }
    EXPECT_EQ(ownerFromJobs(nullptr), "-") << "jobs not asked or refused";
    EXPECT_FALSE(holdsAJob(jobsAnswer({}).get()));
    // A job with nothing but an id still counts as held, although it has no state by which an
    // owner could be chosen.
    EXPECT_TRUE(holdsAJob(jobsAnswer({{5, 0, nullptr}}).get()));

    // Owners of the wrong type or count are not owners.
    const ippAnswer odd = jobsAnswer({{5, 5, nullptr}});
    // The null owner above left the attribute out, so this one, added to the last group, is the
    // only owner job 5 has. The same holds for the pair of names below.
    ippAddInteger(odd.get(), IPP_TAG_JOB, IPP_TAG_INTEGER, "job-originating-user-name", 7);
    EXPECT_EQ(ownerFromJobs(odd.get()), "-");
    const ippAnswer two = jobsAnswer({{5, 5, nullptr}});
    addStrings(two.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", {"a", "b"});
    EXPECT_EQ(ownerFromJobs(two.get()), "-");
}

// The printing job is known to be the same while the count, the state and the state's
// change time are; a printer that gives no change time never lets the writer assume it.
TEST(IppRecord, TheJobsMarkChangesWithTheCountTheStateAndTheChangeTime) {
    // A negative `changed` leaves the change time out of the answer, which is how the last check
    // gets a mark that is not known.
    const auto answerWith = [](int queued, int state, int changed) {
        return printerAnswer([=](ipp_t* a) {
            addIntegers(a, IPP_TAG_INTEGER, "queued-job-count", {queued});
            addIntegers(a, IPP_TAG_ENUM, "printer-state", {state});
            if (changed >= 0) {
                addIntegers(a, IPP_TAG_INTEGER, "printer-state-change-time", {changed});
            }
        });
    };
    const jobsMark mark = jobsMarkOf(answerWith(2, 4, 1000).get());
    EXPECT_TRUE(mark.known);
    // The second answer is a separate message with the same three values, so equality has to rest
    // on the values and not on which message they came from. The next three checks alter one value
    // at a time.
    EXPECT_EQ(jobsMarkOf(answerWith(2, 4, 1000).get()), mark);
    EXPECT_NE(jobsMarkOf(answerWith(3, 4, 1000).get()), mark);
    EXPECT_NE(jobsMarkOf(answerWith(2, 5, 1000).get()), mark);
    EXPECT_NE(jobsMarkOf(answerWith(2, 4, 1001).get()), mark);
    EXPECT_FALSE(jobsMarkOf(answerWith(2, 4, -1).get()).known);
}

// States the limits a record keeps whatever the input: -1 stands for an unknown level, ink ends at
// 100 while paper has no upper limit, and state is 0 or one of IPP's 3 to 5. It checks ranges
// only, not whether the values match the answer.
bool isClean(const writerRecord* record) {
    const printerStatus& s = record->status;
    return s.remainingInk >= -1 && s.remainingInk <= 100 && s.remainingPaper >= -1 &&
           s.waitingCount >= 0 &&
           (s.currentState == 0 || (s.currentState >= 3 && s.currentState <= 5)) &&
           isStatusName(record->user);
}

// Every attribute the writer reads, sent with every kind of wrong value: each answer gives a
// clean record, and none crashes or reads out of bounds (the sanitizer build runs this too).
TEST(IppRecord, HostileAnswersGiveCleanRecords) {
    const char* const names[] = {"marker-levels", "printer-input-tray", "printer-state",
                                 "printer-state-reasons", "queued-job-count"};
    // 65536 bytes is one more than a 16-bit length can count, and far more than a user name may
    // keep.
    const std::string huge(1 << 16, 'x');
    // The loops below pair every name with every kind of value, so a kind that suits one attribute
    // is a wrong type for another. `values` holds a lambda that refers to `huge`, which therefore
    // has to be declared first and outlive it.
    const std::vector<std::function<void(ipp_t*, const char*)>> values = {
        [](ipp_t* a, const char* n) {
            addIntegers(a, IPP_TAG_INTEGER, n, {INT_MIN, INT_MAX});
        },
        [](ipp_t* a, const char* n) { addIntegers(a, IPP_TAG_ENUM, n, {-1}); },
        [](ipp_t* a, const char* n) { ippAddBoolean(a, IPP_TAG_PRINTER, n, 1); },
        [](ipp_t* a, const char* n) { ippAddOctetString(a, IPP_TAG_PRINTER, n, "", 0); },
        [](ipp_t* a, const char* n) {
            // The length of 15 counts both halves of 7 bytes and the zero byte between them, so
            // the value goes on past the point where a C string would end.
            ippAddOctetString(a, IPP_TAG_PRINTER, n, "level=5\0level=9", 15);
        },
        [&](ipp_t* a, const char* n) {
            addStrings(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, n, {huge, "level=" + huge});
        },
        [](ipp_t* a, const char* n) { ippAddOutOfBand(a, IPP_TAG_PRINTER, IPP_TAG_NOVALUE, n); },
        [](ipp_t* a, const char* n) { ippAddRange(a, IPP_TAG_PRINTER, n, -5, 500); },
        [](ipp_t* a, const char* n) { ippAddDate(a, IPP_TAG_PRINTER, n, ippTimeToDate(0)); },
        [](ipp_t* a, const char* n) { ippAddCollection(a, IPP_TAG_PRINTER, n, nullptr); },
        [](ipp_t* a, const char* n) {
            // The name and type can be right here, but the attribute sits in the operation group
            // instead of the printer's.
            addStrings(a, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, n, {"media-empty", "4"});
        },
    };
    for (const char* name : names) {
        for (std::size_t v = 0; v < values.size(); ++v) {
            const ippAnswer answer = printerAnswer([&](ipp_t* a) { values[v](a, name); });
            const writerRecord record = recordFromAnswers(answer.get(), nullptr);
            EXPECT_TRUE(isClean(&record)) << name << " value kind " << v;
        }
    }
    const ippAnswer jobs = jobsAnswer({{-1, 5, nullptr}});
    addStrings(jobs.get(), IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", {huge});
    // One message serves as both answers. Read as the printer's it has none of the printer
    // attributes; read as the jobs answer it has a printing job with a negative id and a huge
    // owner, which is cut to 7 bytes.
    const writerRecord record = recordFromAnswers(jobs.get(), jobs.get());
    EXPECT_TRUE(isClean(&record));
    EXPECT_EQ(record.user, "xxxxxxx");
}

// Pins the exact text as well as the values: one field a line, a newline after the last, -1 for
// both levels and a dash where the user would stand.
TEST(IppRecord, TheUnknownRecordIsStateZeroAndNoLevels) {
    const writerRecord unknown = unknownRecord();
    EXPECT_EQ(formatStatusRecord(&unknown.status, unknown.user), "-1\n-1\n0\n0\n-\n");
}

} // namespace
