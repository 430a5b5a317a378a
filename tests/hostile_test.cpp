// Status files that a broken or hostile writer could leave behind. Whatever the file holds,
// the panel must go on: a panel every second, no busy loop, nothing on standard error.
#include "case_name.h"
#include "program_runner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far longer than any buffer of the reader's, which is the point; larger would only measure
// how fast a slow build (-O0, sanitizers, an emulator) reads.
constexpr std::size_t hugeSize = std::size_t{4} * 1024 * 1024;

const std::string guest = "80\n120\n3\n1\nguest\n";

// Writes `before`, then `count` copies of `fill`, then `after`, without holding it all in
// memory at once.
void writeLarge(const fs::path& path, const std::string& before, char fill, std::size_t count,
                const std::string& after) {
    std::ofstream out(path, std::ios::binary);
    out << before;
    const std::string block(1024 * 1024, fill);
    for (std::size_t left = count; left > 0; left -= std::min(left, block.size())) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
    }
    out << after;
}

void writeText(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeRandom(const fs::path& path) {
    std::mt19937 random(20240601);
    std::string bytes(1024 * 1024, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    writeText(path, bytes);
}

// A bound socket leaves its name in the folder after it is closed.
void makeSocket(const fs::path& file) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.string().size(), sizeof address.sun_path);
    file.string().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

struct shown {
    std::int32_t ink;
    std::int32_t paper;
    std::int32_t waiting;
    std::int32_t state;
    std::string name;
};

struct hostileCase {
    const char* what;
    std::function<void(const fs::path& file)> make;
    // What every panel must show; a case without one must only show well-formed panels.
    std::optional<shown> expected;
    bool unprivileged = false;
};

const shown guestShown = {80, 120, 3, 1, "guest"};
const shown nothingShown = {0, 0, 0, 0, ""};

const hostileCase hostileCases[] = {
    {"random bytes", writeRandom, std::nullopt},
    {"NUL bytes inside a name",
     [](const fs::path& file) { writeText(file, std::string("1 2 3 4 ab\0cd\0\n", 15)); },
     shown{1, 2, 3, 4, "ab"}},
    {"a huge word as the name, then a record",
     [](const fs::path& file) { writeLarge(file, "1 2 3 4 ", 'w', hugeSize, "\n5 6 7 8 last\n"); },
     shown{5, 6, 7, 8, "last"}},
    {"a huge word where a number is due",
     [](const fs::path& file) { writeLarge(file, guest, 'w', hugeSize, "\n"); }, guestShown},
    {"a huge run of digits",
     [](const fs::path& file) { writeLarge(file, guest, '7', hugeSize, "\n"); }, guestShown},
    {"just past the largest number",
     [](const fs::path& file) { writeText(file, guest + "9 2147483648 5 5 x\n"); },
     shown{9, 120, 3, 1, "guest"}},
    {"just past the smallest number",
     [](const fs::path& file) { writeText(file, guest + "9 -2147483649 5 5 x\n"); },
     shown{9, 120, 3, 1, "guest"}},
    {"letters where a number is due",
     [](const fs::path& file) { writeText(file, guest + "9 8 abc 5 x\n"); },
     shown{9, 8, 3, 1, "guest"}},
    {"lone signs where numbers are due",
     [](const fs::path& file) { writeText(file, guest + "9 - + 5 x\n"); },
     shown{9, 120, 3, 1, "guest"}},
    {"a folder named like the status file",
     [](const fs::path& file) { fs::create_directory(file); }, nothingShown},
    {"a FIFO that no writer holds open",
     [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, nothingShown},
    {"a symbolic link to /dev/zero",
     [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, nothingShown},
    {"a symbolic link to /dev/urandom",
     [](const fs::path& file) { fs::create_symlink("/dev/urandom", file); }, std::nullopt},
    {"a symbolic link to a regular file",
     [](const fs::path& file) {
         writeText(file.parent_path() / "status.real", guest);
         fs::create_symlink("status.real", file);
     },
     guestShown},
    {"a symbolic link to /dev/null",
     [](const fs::path& file) { fs::create_symlink("/dev/null", file); }, nothingShown},
    {"a socket named like the status file", makeSocket, nothingShown},
    {"a byte-order mark before the first number",
     [](const fs::path& file) { writeText(file, "\xEF\xBB\xBF" + guest); }, nothingShown},
    {"a zero-width joiner ending the name",
     [](const fs::path& file) { writeText(file, "1 2 3 4 ab\xE2\x80\x8D\n"); },
     shown{1, 2, 3, 4, "ab?"}},
    {"an overlong escape in the name",
     [](const fs::path& file) { writeText(file, "1 2 3 4 \xC0\x9B[2J\n"); },
     shown{1, 2, 3, 4, "??[2J"}},
    {"a file the program may not read",
     [](const fs::path& file) {
         writeText(file, guest);
         fs::permissions(file, fs::perms::none);
     },
     nothingShown, true},
};

void PrintTo(const hostileCase& c, std::ostream* out) {
    *out << c.what;
}

class HostileFile : public testing::TestWithParam<hostileCase> {
protected:
    scratchFolder scratch;
    const fs::path& folder = scratch.path;
};

constexpr std::size_t cycles = 4;

// Each cycle is a read of the file, then a second's pause. Its idle time, the wall time less
// the CPU time the program used, is what tells a pause from a busy loop: a program that spins
// is never idle, this one is idle for at least the pause, however long its reading takes in a
// slow build. The reading is taken off the interval between panels too, so a late panel means
// a longer pause or a wait, not a slow build; the slack is for the test's own waking on a busy
// machine, and for the program waiting there for a core.
constexpr double pauseSeconds = 1.0;
constexpr double idleSlackSeconds = 0.1;
constexpr double lateSlackSeconds = 1.0;

TEST_P(HostileFile, KeepsShowingAPanelEverySecondWithoutSpinning) {
    const hostileCase& c = GetParam();
    c.make(folder / "print2LCD.txt");
    runningProgram program =
        c.unprivileged ? startProgramUnprivileged(folder) : startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 30s)) << "no first panel";
    // Sampled just after a panel, while the program is in its pause.
    const auto start = std::chrono::steady_clock::now();
    const double cpuAtStart = cpuSeconds(&program);
    auto last = start;
    double cpuAtLast = cpuAtStart;
    for (std::size_t n = 2; n <= cycles; ++n) {
        ASSERT_TRUE(readPanels(&program, n, 30s)) << "no panel " << n;
        const auto now = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds(&program);
        const double idle = std::chrono::duration<double>(now - last).count() - (cpu - cpuAtLast);
        EXPECT_LT(idle, pauseSeconds + lateSlackSeconds)
            << "panel " << n << " was late: idle " << idle << " s";
        last = now;
        cpuAtLast = cpu;
    }
    const double wall = std::chrono::duration<double>(last - start).count();
    const double idlePerCycle = (wall - (cpuAtLast - cpuAtStart)) / (cycles - 1);
    EXPECT_GT(idlePerCycle, pauseSeconds - idleSlackSeconds)
        << "idle " << idlePerCycle << " s a cycle in " << wall << " s: it spins";

    for (std::size_t n = 0; n < cycles; ++n) {
        shownPanel panel;
        ASSERT_TRUE(parsePanel(panelAt(&program, n), &panel)) << panelAt(&program, n);
        if (c.expected) {
            EXPECT_EQ(panel.ink, c.expected->ink);
            EXPECT_EQ(panel.paper, c.expected->paper);
            EXPECT_EQ(panel.waiting, c.expected->waiting);
            EXPECT_EQ(panel.state, c.expected->state);
            EXPECT_EQ(panel.name, c.expected->name);
        }
    }
    expectInterruptedQuietly(&program);
}

INSTANTIATE_TEST_SUITE_P(Status, HostileFile, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<hostileCase>& info) {
                             return caseName(info.param.what);
                         });

} // namespace
