// The reading loops: the parser fed chunk by chunk, from a stream or from a descriptor, and the
// update cycle's read of the status file.
#include "StatusReader.h"

#include "StatusReaderParts.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Where the chunk buffer starts. The kernel fills a buffer that starts 1 to 31 bytes past a
// page boundary several times as slowly as one that starts on it or further in, and where a
// buffer on the stack starts depends on the size of the environment and on the randomised top
// of the stack: one start of the program in 256 would read every cycle at a fraction of the
// speed. A buffer on a cache line never starts there.
constexpr std::size_t chunkAlignment = 64;

} // namespace

void beginStatus(statusParser* parser, printerStatus* status, char* name) {
    *parser = statusParser{};
    parser->status = status;
    parser->fastPath = freshFastPath(bestScanBuild());
    parser->name = name;
    parser->phase = readPhase::between;
}

// The byte-level reader reads up to whitespace between items, where the fast path may start;
// where it cannot, fewer than a block of bytes being left, the byte-level reader reads them.
void feedStatus(statusParser* parser, std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at != end && parser->phase != readPhase::stopped) {
        at = readOn(parser, at, end, at);
        if (at == end || parser->phase == readPhase::stopped) {
            break;
        }
        const char* const after = readFast(parser, at, end);
        at = after != at ? after : readOn(parser, at, end, end);
    }
}

void endStatus(statusParser* parser) {
    if (parser->phase == readPhase::digits) {
        storeNumber(parser);
    } else if (parser->phase == readPhase::word) {
        storeName(parser);
    }
    stop(parser);
}

void readStatus(std::FILE* file, printerStatus* status, char* name) {
    statusParser parser;
    beginStatus(&parser, status, name);
    alignas(chunkAlignment) char chunk[readChunkSize];
    while (parser.phase != readPhase::stopped) {
        const std::size_t count = std::fread(chunk, 1, sizeof chunk, file);
        feedStatus(&parser, std::string_view(chunk, count));
        if (count < sizeof chunk) {
            break; // the end of the file or a read error: either way the reading ends
        }
    }
    endStatus(&parser);
}

void readStatusFrom(int descriptor, printerStatus* status, char* name, scanBuild build) {
    statusParser parser;
    beginStatus(&parser, status, name);
    parser.fastPath = freshFastPath(build);
    alignas(chunkAlignment) char chunk[readChunkSize];
    while (parser.phase != readPhase::stopped) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break; // the end of the file or a read error: either way the reading ends
        }
        feedStatus(&parser, std::string_view(chunk, static_cast<std::size_t>(count)));
    }
    endStatus(&parser);
}

void readStatusFile(const char* path, printerStatus* status, char* name) {
    const int fd = openStatusFile(path);
    if (fd < 0) {
        return;
    }
    readStatusFrom(fd, status, name);
    close(fd);
}
