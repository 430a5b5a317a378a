// Reading the status file: a sequence of records of four decimal integers and a name, each
// item preceded by any run of whitespace. Every record overwrites the one before it, so the
// last one wins; a record cut short by the end of the file or by an item that does not parse
// keeps the values of the items it lacks, and the reading ends there.
#pragma once

#include "FastPathPolicy.h"
#include "LCDInterface.h"
#include "scan/RecordScan.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

enum class readPhase : std::uint8_t {
    between, // skipping whitespace before the next item
    sign,    // a number's sign has been read, its first digit is due
    digits,  // inside a number's digits
    word,    // inside the name
    stopped, // the reading has ended
};

// The reading position inside the stream, so that the bytes can arrive in chunks of any size
// and an item may straddle two chunks.
struct statusParser {
    printerStatus* status;
    char* name; // the userNameSize-byte field
    int item;   // the item that is due: 0 to 3 the numbers, 4 the name
    readPhase phase;
    bool negative;
    std::uint64_t magnitude;
    std::size_t wordLength;  // bytes seen of the current name, counted up to userNameSize
    char word[userNameSize]; // its first bytes: enough to keep a whole field's and to see that
                             // it runs on
    fastPathPolicy fastPath; // how the scan reads ahead, carried from chunk to chunk
};

// The bytes of one read(2). The kernel's copy into the chunk is most of the reading's time: a
// quarter of a megabyte takes a quarter as many reads as 64 KiB, with their page-cache lookups,
// and still lies in a core's second-level cache when the scan reads it. Whole reads of 100 MB
// took 5 to 9 % less time on every shape than with 64 KiB, 128 KiB chunks half that, and 512
// KiB and 1 MiB chunks, no longer in that cache, more again (docs/performance.md).
inline constexpr std::size_t readChunkSize = 256 * 1024;

void beginStatus(statusParser* parser, printerStatus* status, char* name);
void feedStatus(statusParser* parser, std::string_view bytes);
// The end of the stream: an item that runs up to it is complete and is stored.
void endStatus(statusParser* parser);

// Reads an open stream to its end, or to its first read error or bad item, in chunks of
// readChunkSize bytes.
void readStatus(std::FILE* file, printerStatus* status, char* name);

// The same with read(2) on an open file descriptor, which the program uses: the chunks go
// straight from the file into the reader, with no stream buffer in between. The build of the
// fast path can be chosen, for the tests and the benchmark.
void readStatusFrom(int descriptor, printerStatus* status, char* name,
                    scanBuild build = bestScanBuild());

// Reads the status file at `path` into `status` and `name`, which the caller has cleared: the
// update cycle's read. A file that cannot be opened, or that is neither a regular file nor a
// FIFO, leaves both as they are.
void readStatusFile(const char* path, printerStatus* status, char* name);
