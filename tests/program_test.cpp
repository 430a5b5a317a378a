/*
 * Runs the program as a separate process in a scratch folder and compares its output with whole
 * expected panels. Each test starts the program, waits with a time limit for a number of panels,
 * checks them and ends by interrupting it. The status file is replaced atomically, so no panel can
 * come from half a record.
 */
#include "panel_labels.h"
#include "program_runner.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;

// The file gives ink before paper, the panel paper before ink: "80\n120" shows as 120, then 80.
const std::string guestPanel = expectedPanel("guest", "120", "80", "3", "1");

const std::string zeroPanel = expectedPanel("", "0", "0", "0", "0");

TEST(Program, ShowsTheStatusFileAndEndsOnInterrupt) {
    const scratchFolder scratch;
    const auto& folder = scratch.path;
    writeFileAtomically(folder / "print2LCD.txt", "80\n120\n3\n1\nguest\n");
    runningProgram program = startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 5s));
    EXPECT_EQ(program.output, guestPanel) << "exactly one panel, then the pause";
    expectInterruptedQuietly(&program);
}

TEST(Program, ShowsAChangeInTheNextPanel) {
    const scratchFolder scratch;
    const auto& folder = scratch.path;
    writeFileAtomically(folder / "print2LCD.txt", "80\n120\n3\n1\nguest\n");
    runningProgram program = startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 5s));
    // Written during the pause after the first panel, so the second cycle is the first to read it.
    writeFileAtomically(folder / "print2LCD.txt", "5 6 7 8 홍길동\n");
    ASSERT_TRUE(readPanels(&program, 2, 5s));
    EXPECT_EQ(panelAt(&program, 0), guestPanel);
    // 홍길동 takes nine bytes; a cut at seven would split 동, so only the six bytes of 홍길 remain.
    EXPECT_EQ(panelAt(&program, 1), expectedPanel("홍길", "6", "5", "7", "8"));
    expectInterruptedQuietly(&program);
}

TEST(Program, IgnoresItsArguments) {
    const scratchFolder scratch;
    const auto& folder = scratch.path;
    writeFileAtomically(folder / "print2LCD.txt", "80\n120\n3\n1\nguest\n");
    runningProgram program = startProgram(folder, {"--help", "-v", "print2LCD.txt", "--"});
    ASSERT_TRUE(readPanels(&program, 2, 5s));
    EXPECT_EQ(panelAt(&program, 0), guestPanel);
    EXPECT_EQ(panelAt(&program, 1), guestPanel);
    expectInterruptedQuietly(&program);
}

TEST(Program, WithoutAFileShowsZerosOnceASecond) {
    const scratchFolder scratch;
    const auto& folder = scratch.path;
    runningProgram program = startProgram(folder);
    ASSERT_TRUE(readPanels(&program, 1, 5s));
    // Taken once the first panel has arrived, which leaves start-up time out of the measured span.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(readPanels(&program, 4, 8s));
    const auto elapsed = std::chrono::steady_clock::now() - first;
    EXPECT_EQ(program.output, zeroPanel + zeroPanel + zeroPanel + zeroPanel);
    // Three pauses of a second lie between the first panel and the fourth.
    EXPECT_GE(elapsed, 2900ms);
    EXPECT_LE(elapsed, 6s);
    expectInterruptedQuietly(&program);
}

} // namespace
