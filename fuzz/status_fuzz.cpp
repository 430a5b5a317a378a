// Arbitrary bytes as the status file: the project's reader, fed whole, in pieces and through a
// stream, must agree with the plain reference reader, and the panel must fit its buffer.
//
// Both readers make the same choices where the file format leaves one open (zeros for items
// never read, a long name cut at a whole character, the reading ending at a bad item), so
// every input has a single right outcome and every input is compared: the four numbers and
// the name's text up to its first NUL, which is all the panel shows.
#include "PanelDisplay.h"
#include "StatusReader.h"
#include "reference_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The name field with one guard byte after it, to catch a write past its end.
struct guardedName {
    char bytes[userNameSize + 1];
};

constexpr char guard = '#';

void fail(const char* what, const readResult& got, const readResult& expected) {
    std::fprintf(stderr, "%s\n  reader:    %d %d %d %d \"%s\"\n  reference: %d %d %d %d \"%s\"\n",
                 what, got.status.remainingInk, got.status.remainingPaper, got.status.waitingCount,
                 got.status.currentState, got.name.c_str(), expected.status.remainingInk,
                 expected.status.remainingPaper, expected.status.waitingCount,
                 expected.status.currentState, expected.name.c_str());
    std::abort();
}

readResult resultOf(const printerStatus& status, const guardedName& name) {
    if (name.bytes[userNameSize] != guard || name.bytes[userNameSize - 1] != '\0') {
        std::fprintf(stderr, "the name field was overrun or left unterminated\n");
        std::abort();
    }
    return {status, std::string(name.bytes)};
}

guardedName freshName() {
    guardedName name{};
    name.bytes[userNameSize] = guard;
    return name;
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

readResult readInSteeredPieces(std::string_view bytes, scanBuild build) {
    printerStatus status{};
    guardedName name = freshName();
    statusParser parser;
    beginStatus(&parser, &status, name.bytes);
    parser.build = build;
    std::size_t at = 0;
    for (std::size_t step = 0; at < bytes.size(); ++step) {
        const auto choice = static_cast<unsigned char>(bytes[step % bytes.size()]);
        std::size_t length = pieceLengths[choice % std::size(pieceLengths)];
        if (length == 0) {
            feedStatus(&parser, {});
            length = 1;
        }
        feedStatus(&parser, bytes.substr(at, length));
        at += length;
    }
    endStatus(&parser);
    return resultOf(status, name);
}

// The panel is checked on the field as the reader left it, bytes after a NUL and all.
readResult readWholeAndShow(std::string_view bytes) {
    printerStatus status{};
    guardedName name = freshName();
    statusParser parser;
    beginStatus(&parser, &status, name.bytes);
    feedStatus(&parser, bytes);
    endStatus(&parser);
    checkPanel(status, name);
    return resultOf(status, name);
}

readResult readThroughStream(std::string_view bytes) {
    printerStatus status{};
    guardedName name = freshName();
    std::string copy(bytes); // fmemopen wants a writable buffer
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (file != nullptr) {
        readStatus(file, &status, name.bytes);
        std::fclose(file);
    }
    return resultOf(status, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const readResult expected = referenceRead(bytes);

    const readResult whole = readWholeAndShow(bytes);
    if (!(whole == expected)) {
        fail("read whole: the readers differ", whole, expected);
    }
    // Both builds of the fast path, where the processor runs both.
    for (const scanBuild build : {scanBuild::portable, scanBuild::x86}) {
        if (runsScanBuild(build)) {
            const readResult pieces = readInSteeredPieces(bytes, build);
            if (!(pieces == expected)) {
                fail("read in pieces: the readers differ", pieces, expected);
            }
        }
    }
    if (size > 0) {
        const readResult streamed = readThroughStream(bytes);
        if (!(streamed == expected)) {
            fail("read through a stream: the readers differ", streamed, expected);
        }
    }
    return 0;
}
