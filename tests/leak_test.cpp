// The program runs for months: a cycle must leave nothing behind, neither memory nor an open
// file. Under the asan preset LeakSanitizer also checks this process's heap at its exit.
#include "LCDInterface.h"
#include "PanelDisplay.h"
#include "StatusReader.h"
#include "program_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::size_t ownOpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The update step without its pause, over every kind of file a cycle can meet.
TEST(Leaks, ManyCyclesLeaveNoDescriptorOpen) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    std::string records;
    for (int i = 0; i < 20000; ++i) {
        records += "100 500 20 9 longname" + std::to_string(i) + "\n";
    }
    std::ofstream(folder / "records", std::ios::binary) << records << "1 2 3";
    std::ofstream(folder / "bad", std::ios::binary) << "80 120 x";
    fs::create_directory(folder / "folder");
    fs::create_symlink("/dev/zero", folder / "zero");
    const fs::path paths[] = {folder / "records", folder / "bad", folder / "folder",
                              folder / "zero", folder / "missing"};
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);

    const std::size_t before = ownOpenDescriptors();
    for (int cycle = 0; cycle < 400; ++cycle) {
        for (const fs::path& path : paths) {
            printerStatus status{};
            char name[userNameSize]{};
            readStatusFile(path.c_str(), &status, name);
            writePanel(sink, &status, name);
        }
    }
    EXPECT_EQ(ownOpenDescriptors(), before);
    std::fclose(sink);
}

// AddressSanitizer holds freed memory back for a while to catch uses after free, so in a
// sanitized program the resident size grows by design. Without that quarantine memory is
// reused at once, and a leak still shows. Plain builds ignore the variable.
void withoutSanitizerQuarantine() {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string joined = std::string(options == nullptr ? "" : options) +
                               ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", joined.c_str(), 1);
}

// The real program over many cycles: its descriptors and resident size stay as they were
// once it has settled. Each sample is taken just after a panel, while the program pauses.
TEST(Leaks, TheProgramsDescriptorsAndResidentSizeStayConstant) {
    const scratchFolder scratch;
    const fs::path& folder = scratch.path;
    std::string records;
    while (records.size() < 4 * 1024 * 1024) {
        records += "100 500 20 9 김철수\n";
    }
    writeFileAtomically(folder / "print2LCD.txt", records);
    withoutSanitizerQuarantine();
    runningProgram program = startProgram(folder);
    constexpr std::size_t settled = 2;
    constexpr std::size_t cycles = 12;
    ASSERT_TRUE(readPanels(&program, settled, 5s));
    const std::size_t descriptors = openDescriptors(&program);
    const long resident = residentKilobytes(&program);
    for (std::size_t n = settled + 1; n <= cycles; ++n) {
        ASSERT_TRUE(readPanels(&program, n, 3s));
        EXPECT_EQ(openDescriptors(&program), descriptors) << "after panel " << n;
        EXPECT_EQ(residentKilobytes(&program), resident) << "after panel " << n;
    }
    expectInterruptedQuietly(&program);
}

} // namespace
