// The writer never coordinates with the panel: the file may be replaced or rewritten at any
// moment, also in the middle of a cycle's reading.
#include "program_runner.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t cycles = 5;

// All five items of record `serial` follow from the serial, so a panel that mixes two records
// cannot pass for either. The padding varies the file's length from record to record.
std::string recordFor(int serial) {
    return std::to_string(serial) + "\n" + std::to_string(serial * 3) + "\n" +
           std::to_string(serial % 1000) + "\n" + std::to_string(-serial) + "\n" + "u" +
           std::to_string(serial % 1000000) +
           std::string(static_cast<std::size_t>(serial % 97), ' ') + "\n";
}

bool showsOneRecord(const shownPanel& panel, int written) {
    const int serial = panel.ink;
    return serial >= 0 && serial < written && panel.paper == serial * 3 &&
           panel.waiting == serial % 1000 && panel.state == -serial &&
           panel.name == "u" + std::to_string(serial % 1000000);
}

// Runs `write` over and over, about a thousand times a second, until the program has shown
// `cycles` panels; returns how many writes there were.
template <typename Writer> int writeWhileShowing(runningProgram* program, Writer write) {
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int serial = 0; !done; ++serial) {
            write(serial);
            written = serial + 1;
            std::this_thread::sleep_for(1ms);
        }
    });
    const bool shown = readPanels(program, cycles, 15s);
    done = true;
    writer.join();
    EXPECT_TRUE(shown) << "the panels stopped";
    return written;
}

TEST(LiveWriter, EveryPanelShowsOneWholeRecordWhenTheFileIsReplacedByRename) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    const fs::path file = folder / "print2LCD.txt";
    writeFileAtomically(file, recordFor(0));
    runningProgram program = startProgram(folder);
    const int written = writeWhileShowing(
        &program, [&](int serial) { writeFileAtomically(file, recordFor(serial)); });
    EXPECT_GT(written, 1000) << "the writer was too slow to race the reading";
    for (std::size_t n = 0; n < cycles; ++n) {
        shownPanel panel;
        ASSERT_TRUE(parsePanel(panelAt(&program, n), &panel)) << panelAt(&program, n);
        EXPECT_TRUE(showsOneRecord(panel, written)) << panelAt(&program, n);
    }
    expectInterruptedQuietly(&program);
}

// Truncates the file and writes the record in two pieces, so the reading can meet an empty
// file, half a record or a whole one.
void rewriteInPlace(const fs::path& file, const std::string& record) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::size_t half = record.size() / 2;
    EXPECT_EQ(write(fd, record.data(), half), static_cast<ssize_t>(half));
    EXPECT_EQ(write(fd, record.data() + half, record.size() - half),
              static_cast<ssize_t>(record.size() - half));
    close(fd);
}

TEST(LiveWriter, EveryPanelIsWellFormedWhenTheFileIsRewrittenInPlace) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    const fs::path file = folder / "print2LCD.txt";
    runningProgram program = startProgram(folder);
    // Several records a write, so that a cut can fall anywhere in a longer file.
    const int written = writeWhileShowing(&program, [&](int serial) {
        rewriteInPlace(file, recordFor(serial) + recordFor(serial + 1) + recordFor(serial + 2));
    });
    EXPECT_GT(written, 1000);
    for (std::size_t n = 0; n < cycles; ++n) {
        shownPanel panel;
        EXPECT_TRUE(parsePanel(panelAt(&program, n), &panel)) << panelAt(&program, n);
    }
    expectInterruptedQuietly(&program);
}

} // namespace
