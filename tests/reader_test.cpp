#include "NameCut.h"
#include "StatusReader.h"
#include "program_runner.h"
#include "reference_reader.h"
#include "status_reading.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// Two pieces, the first of `split` bytes (none when 0).
std::optional<readResult> readSplitAt(std::string_view bytes, std::size_t split) {
    const std::size_t lengths[] = {split, bytes.size()};
    return readInPieces(bytes, lengths);
}

struct readerCase {
    const char* what;
    std::string input;
    readResult expected;
};

const std::string guest = "80\n120\n3\n1\nguest\n";

const readerCase readerCases[] = {
    {"one record, a line each", guest, {{80, 120, 3, 1}, "guest"}},
    {"no line break after the name", "80\n120\n3\n1\nguest", {{80, 120, 3, 1}, "guest"}},
    {"all items on one line", "80 120 3 1 guest", {{80, 120, 3, 1}, "guest"}},
    {"CR LF line ends", "80\r\n120\r\n3\r\n1\r\nguest\r\n", {{80, 120, 3, 1}, "guest"}},
    {"runs of mixed whitespace", " \t80\n\n 120\t3\v1\f\r\nguest \n\n", {{80, 120, 3, 1}, "guest"}},
    {"two records: the second wins", guest + "5\n6\n7\n8\nhost\n", {{5, 6, 7, 8}, "host"}},
    {"a record cut short keeps the earlier items", guest + "5\n7\n", {{5, 7, 3, 1}, "guest"}},
    {"a first record cut short", "5\n7\n", {{5, 7, 0, 0}, ""}},
    {"cut inside the name", "1 2 3 4 gu", {{1, 2, 3, 4}, "gu"}},
    {"empty file", "", {{0, 0, 0, 0}, ""}},
    {"whitespace only", " \r\n\t\n", {{0, 0, 0, 0}, ""}},
    {"signed 32-bit extremes",
     "-2147483648 2147483647 0 -1 x",
     {{INT32_MIN, INT32_MAX, 0, -1}, "x"}},
    {"signs and leading zeros", "+5 -0 -012 +0000000000000000042 a", {{5, 0, -12, 42}, "a"}},
    {"a number runs into the name", "1 2 3 4guest", {{1, 2, 3, 4}, "guest"}},
    {"a name of exactly 7 bytes", "1 2 3 4 abcdefg", {{1, 2, 3, 4}, "abcdefg"}},
    {"a longer name keeps 7 bytes", "1 2 3 4 abcdefghij", {{1, 2, 3, 4}, "abcdefg"}},
    {"the rest of a long name is skipped", "1 2 3 4 abcdefghij 9", {{9, 2, 3, 4}, "abcdefg"}},
    {"a Korean name of 6 bytes", "1 2 3 4 홍길", {{1, 2, 3, 4}, "홍길"}},
    {"a character that does not fit is dropped", "1 2 3 4 홍길동", {{1, 2, 3, 4}, "홍길"}},
    {"a cut between two characters", "1 2 3 4 a홍길동", {{1, 2, 3, 4}, "a홍길"}},
    {"a cut inside a character", "1 2 3 4 ab홍길", {{1, 2, 3, 4}, "ab홍"}},
    {"a cut inside a 4-byte character", "1 2 3 4 abcd\xF0\x9F\x98\x80", {{1, 2, 3, 4}, "abcd"}},
    {"a broken character across the cut is dropped",
     "1 2 3 4 \xED\x99\x8D\xEA\xB8\xB8\xEB\x8F-",
     {{1, 2, 3, 4}, "\xED\x99\x8D\xEA\xB8\xB8"}},
    {"stray continuation bytes are cut at 7",
     "1 2 3 4 \x80\x80\x80\x80\x80\x80\x80\x80",
     {{1, 2, 3, 4}, "\x80\x80\x80\x80\x80\x80\x80"}},
    {"a NUL byte ends the name's text", std::string("1 2 3 4 ab\0cd", 13), {{1, 2, 3, 4}, "ab"}},
    {"letters where a number is due", "80 abc 3 1 x", {{80, 0, 0, 0}, ""}},
    {"a bad item after a record", guest + "9 x 7 7 y", {{9, 120, 3, 1}, "guest"}},
    {"a number with letters in it", guest + "9 1x 7 7 y", {{9, 1, 3, 1}, "guest"}},
    {"a lone sign", guest + "9 - 7 7 y", {{9, 120, 3, 1}, "guest"}},
    {"a sign at the end of the file", guest + "9 +", {{9, 120, 3, 1}, "guest"}},
    {"a sign before whitespace", guest + "9 + 7", {{9, 120, 3, 1}, "guest"}},
    {"just past the largest number", guest + "9 2147483648 7", {{9, 120, 3, 1}, "guest"}},
    {"just past the smallest number", guest + "9 -2147483649 7", {{9, 120, 3, 1}, "guest"}},
    {"a number of many digits",
     guest + "9 " + std::string(300, '7') + " 7",
     {{9, 120, 3, 1}, "guest"}},
    {"a name where a number is due", guest + "guest", {{80, 120, 3, 1}, "guest"}},
};

void PrintTo(const readerCase& c, std::ostream* out) {
    *out << c.what;
}

// A case's description as a test name: "a lone sign" becomes ALoneSign.
std::string caseName(std::string_view what) {
    std::string name;
    bool wordStart = true;
    for (const char c : what) {
        if (c == '\'') {
            continue; // "the name's text" gives NamesText
        }
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}

class ReaderCase : public testing::TestWithParam<readerCase> {};

TEST_P(ReaderCase, ReadWholeInPiecesAndSplitAnywhere) {
    const readerCase& c = GetParam();
    EXPECT_EQ(readInPieces(c.input, c.input.size() + 1), c.expected) << "read whole";
    EXPECT_EQ(readInPieces(c.input, 1), c.expected) << "read a byte at a time";
    EXPECT_EQ(readInPieces(c.input, 3), c.expected) << "read three bytes at a time";
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
        EXPECT_EQ(readSplitAt(c.input, split), c.expected) << "split at " << split;
    }
    EXPECT_EQ(referenceRead(c.input), c.expected) << "the plain reader";
}

INSTANTIATE_TEST_SUITE_P(Format, ReaderCase, testing::ValuesIn(readerCases),
                         [](const testing::TestParamInfo<readerCase>& info) {
                             return caseName(info.param.what);
                         });

struct nameCutCase {
    const char* word; // the name's first userNameSize bytes
    std::size_t kept;
};

TEST(KeptNameLength, NeverSplitsAUtf8Sequence) {
    const nameCutCase cases[] = {
        {"abcdefgh", 7},
        {"a\xED\x99\x8D\xEA\xB8\xB8", 7},        // a홍길 then a lead byte
        {"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F", 6}, // 홍길 then half of 동
        {"ab\xED\x99\x8D\xEA\xB8\xB8", 5},       // ab홍 then 길 across the cut
        {"abcde\xC3\xA9", 7},                    // é ends at the cut
        {"abcdef\xC3\xA9", 6},                   // é across the cut
        {"abc\xF0\x9F\x98\x80", 7},              // 4 bytes ending at the cut
        {"abcd\xF0\x9F\x98\x80", 4},             // 4 bytes across the cut
        {"abcdefg\x80", 7},                      // continuation after ASCII: not UTF-8
        {"\x80\x80\x80\x80\x80\x80\x80\x80", 7}, // no lead byte at all
    };
    for (const nameCutCase& c : cases) {
        EXPECT_EQ(keptNameLength(c.word), c.kept) << c.word;
    }
}

TEST(ReadStatus, ReadsAStreamInChunks) {
    // Records across many chunks, with the last one cut short.
    std::string bytes;
    while (bytes.size() < 3 * readChunkSize) {
        bytes += "100 500 20 9 김철\n";
    }
    bytes += "-1 -2 +3";
    const readResult expected{{-1, -2, 3, 9}, "김철"};
    EXPECT_EQ(readThroughStream(bytes), expected);
}

// Writes `bytes` to `descriptor` in pieces of `piece` bytes and closes it; returns how many
// were written before the first write failed, if one did. SIGPIPE is blocked in the calling
// thread, so that a reader that closes its end early makes the write fail, rather than end the
// process or leave the thread waiting on a full pipe.
std::size_t writeInPieces(int descriptor, std::string_view bytes, std::size_t piece) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::string_view next = bytes.substr(written, piece);
        const ssize_t count = write(descriptor, next.data(), next.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    close(descriptor);
    return written;
}

TEST(ReadStatusFrom, ReadsADescriptorToItsEndThroughShortReads) {
    // A pipe hands over what has been written so far, so the reads come back short and at
    // odd places; the reading goes on to the end all the same, with either build of the scan.
    std::string bytes;
    while (bytes.size() < 2 * readChunkSize + 5000) {
        bytes += "-100 +500 2147483647 -2147483648 홍길동\r\n";
    }
    bytes += "4 5 6";
    const readResult expected = referenceRead(bytes);
    for (const scanBuild build : allScanBuilds) {
        if (!runsScanBuild(build)) {
            continue;
        }
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::size_t written = 0;
        std::thread writer([&] { written = writeInPieces(ends[1], bytes, 3001); });
        readResult got{};
        char name[userNameSize] = {};
        readStatusFrom(ends[0], &got.status, name, build);
        // Closed before the join: a reader that stopped early leaves the writer a failed write
        // rather than a full pipe to wait on for ever.
        close(ends[0]);
        writer.join();
        got.name = name;
        EXPECT_EQ(written, bytes.size())
            << "the reading stopped early, scan build " << scanBuildName(build);
        EXPECT_EQ(got, expected) << "scan build " << scanBuildName(build);
    }
}

TEST(ReadStatusFile, MissingFileOrDirectoryLeavesTheRecordAlone) {
    const scratchFolder scratch;
    const std::filesystem::path& dir = scratch.path;
    const std::filesystem::path missing = dir / "no-such-status-file";
    const std::filesystem::path directory = dir / "status-file-is-a-directory";
    std::filesystem::create_directories(directory);
    for (const auto& path : {missing, directory}) {
        printerStatus status{7, 7, 7, 7};
        char name[userNameSize] = "seven";
        readStatusFile(path.c_str(), &status, name);
        EXPECT_EQ(status.remainingInk, 7) << path;
        EXPECT_EQ(status.currentState, 7) << path;
        EXPECT_STREQ(name, "seven") << path;
    }
}

} // namespace
