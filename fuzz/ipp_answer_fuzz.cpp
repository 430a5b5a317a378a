// Arbitrary bytes as a printer's two answers, one IPP message after the other: the answer to
// Get-Printer-Attributes, then the answer to Get-Jobs. Whatever libcups makes of them, the
// record is clean: ink -1 to 100, paper -1 or more, waiting 0 or more, state 0, 3, 4 or 5,
// and a name the panel reads whole.
#include "StatusFile.h"
#include "StatusFromIpp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cups/ipp.h>

namespace {

struct byteSource {
    const std::uint8_t* data;
    std::size_t left;
};

ssize_t readBytes(void* context, ipp_uchar_t* buffer, size_t wanted) {
    auto* source = static_cast<byteSource*>(context);
    const std::size_t given = wanted < source->left ? wanted : source->left;
    std::memcpy(buffer, source->data, given);
    source->data += given;
    source->left -= given;
    return static_cast<ssize_t>(given);
}

// The next message, or null where the bytes do not make a whole one.
ipp_t* readAnswer(byteSource* source) {
    ipp_t* answer = ippNew();
    if (ippReadIO(source, readBytes, 1, nullptr, answer) != IPP_STATE_DATA) {
        ippDelete(answer);
        return nullptr;
    }
    return answer;
}

bool isClean(const writerRecord* record) {
    const printerStatus& s = record->status;
    const bool state = s.currentState == 0 || (s.currentState >= 3 && s.currentState <= 5);
    return s.remainingInk >= -1 && s.remainingInk <= 100 && s.remainingPaper >= -1 &&
           s.waitingCount >= 0 && state && isStatusName(record->user);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byteSource source{data, size};
    ipp_t* printer = readAnswer(&source);
    ipp_t* jobs = readAnswer(&source);
    ipp_t* nothing = ippNew();
    ipp_t* printerOrNothing = printer != nullptr ? printer : nothing;
    // The first answer read as the jobs too: the writer must cope with any answer anywhere.
    ipp_t* firstAsJobs = printer;
    const writerRecord records[] = {
        recordFromAnswers(printerOrNothing, jobs),
        recordFromAnswers(printerOrNothing, nullptr),
        recordFromAnswers(nothing, firstAsJobs),
    };
    for (const writerRecord& record : records) {
        if (!isClean(&record)) {
            std::abort();
        }
    }
    ippDelete(nothing);
    ippDelete(jobs);
    ippDelete(printer);
    return 0;
}
