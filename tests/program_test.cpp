#include "program_runner.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::string guestPanel = "---------------------사용자     guest\n"
                               "---------------------남은 용지  120\n"
                               "---------------------남은 잉크  80\n"
                               "---------------------대기 명수  3\n"
                               "---------------------현재 상태  1\n"
                               "\n";

const std::string zeroPanel = "---------------------사용자     \n"
                              "---------------------남은 용지  0\n"
                              "---------------------남은 잉크  0\n"
                              "---------------------대기 명수  0\n"
                              "---------------------현재 상태  0\n"
                              "\n";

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
    writeFileAtomically(folder / "print2LCD.txt", "5 6 7 8 홍길동\n");
    ASSERT_TRUE(readPanels(&program, 2, 5s));
    EXPECT_EQ(panelAt(&program, 0), guestPanel);
    EXPECT_EQ(panelAt(&program, 1), "---------------------사용자     홍길\n"
                                    "---------------------남은 용지  6\n"
                                    "---------------------남은 잉크  5\n"
                                    "---------------------대기 명수  7\n"
                                    "---------------------현재 상태  8\n"
                                    "\n");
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
