// Arbitrary bytes as the status file: the project's reader, fed whole, in pieces (every build,
// both ways of checking blocks) and through a stream, must agree with the plain reference
// reader, and the panel must fit its buffer. fuzz/status.dict gives the fuzzer the format's
// tokens; the seeds in fuzz/corpus hold every shape a writer writes and the ones that reach
// the byte-level reader.
//
// Both readers make the same choices where the file format leaves one open (zeros for items
// never read, a long name cut at a whole character, the reading ending at a bad item), so
// every input has a single right outcome and every input is compared: the four numbers and
// the name's text up to its first NUL, which is all the panel shows.
#include "PanelDisplay.h"
#include "StatusReader.h"
#include "reference_reader.h"
#include "status_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void fail(const char* what, const std::optional<readResult>& got, const readResult& expected) {
    if (got) {
        std::fprintf(stderr, "%s\n  reader:    %d %d %d %d \"%s\"\n", what,
                     got->status.remainingInk, got->status.remainingPaper, got->status.waitingCount,
                     got->status.currentState, got->name.c_str());
    } else {
        std::fprintf(stderr, "%s\n  reader:    overran or left unterminated the name field\n",
                     what);
    }
    std::fprintf(stderr, "  reference: %d %d %d %d \"%s\"\n", expected.status.remainingInk,
                 expected.status.remainingPaper, expected.status.waitingCount,
                 expected.status.currentState, expected.name.c_str());
    std::abort();
}

// The panel of any record and any name the reader can give stays within its buffer: five lines
// and the empty one.
void checkPanel(const printerStatus& status, const guardedName& name) {
    panelText panel;
    formatPanel(&status, name.bytes, &panel);
    const std::string_view text(panel.bytes, panel.length <= panelCapacity ? panel.length : 0);
    if (panel.length > panelCapacity || std::count(text.begin(), text.end(), '\n') != 6 ||
        !text.ends_with("\n\n")) {
        std::fprintf(stderr, "malformed panel of %zu bytes\n", panel.length);
        std::abort();
    }
}

// The piece lengths come from the input's own bytes, so the fuzzer steers where the chunk
// boundaries fall: from empty pieces and single bytes through the scan's 64-byte blocks to the
// reader's own chunk and past it.
constexpr std::size_t pieceLengths[] = {0,
                                        1,
                                        2,
                                        3,
                                        5,
                                        8,
                                        13,
                                        63,
                                        64,
                                        65,
                                        127,
                                        128,
                                        200,
                                        1000,
                                        4095,
                                        4097,
                                        readChunkSize - 1,
                                        readChunkSize,
                                        readChunkSize + 1,
                                        2 * readChunkSize + 3};

// The lengths of the pieces, one for each of the input's bytes in turn until they cover it:
// an empty piece and then a single byte where the choice falls on 0.
std::vector<std::size_t> steeredLengths(std::string_view bytes) {
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0, step = 0; at < bytes.size(); ++step) {
        const auto choice = static_cast<unsigned char>(bytes[step % bytes.size()]);
        std::size_t length = pieceLengths[choice % std::size(pieceLengths)];
        if (length == 0) {
            lengths.push_back(0);
            length = 1;
        }
        lengths.push_back(length);
        at += length;
    }
    return lengths;
}

// The panel is checked on the field as the reader left it, bytes after a NUL and all.
std::optional<readResult> readWholeAndShow(std::string_view bytes) {
    printerStatus status{};
    guardedName name = freshGuardedName();
    statusParser parser;
    beginStatus(&parser, &status, name.bytes);
    feedStatus(&parser, bytes);
    endStatus(&parser);
    checkPanel(status, name);
    return guardedResult(status, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const readResult expected = referenceRead(bytes);

    const std::optional<readResult> whole = readWholeAndShow(bytes);
    if (whole != expected) {
        fail("read whole: the readers differ", whole, expected);
    }
    const std::vector<std::size_t> lengths = steeredLengths(bytes);
    // Every build of the fast path that the processor runs, with the branches that spare most
    // blocks the checks and with every block checked in full, as after chunks whose blocks
    // needed the checks by turns.
    for (const scanBuild build : allScanBuilds) {
        if (!runsScanBuild(build)) {
            continue;
        }
        for (const bool checksEvery : {false, true}) {
            const std::optional<readResult> pieces =
                readInPieces(bytes, lengths, build, checksEvery);
            if (pieces != expected) {
                fail(checksEvery ? "read in pieces, every block checked: the readers differ"
                                 : "read in pieces: the readers differ",
                     pieces, expected);
            }
        }
    }
    if (size > 0) {
        const std::optional<readResult> streamed = readThroughStream(bytes);
        if (streamed != expected) {
            fail("read through a stream: the readers differ", streamed, expected);
        }
    }
    return 0;
}
