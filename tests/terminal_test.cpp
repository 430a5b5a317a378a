// The panel beside a real terminal: a status file that leads to the terminal itself, and
// names that would shift or reorder what a terminal shows.
#include "command_runner.h"
#include "panel_labels.h"
#include "program_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string guest = "80\n120\n3\n1\nguest\n";

// A session on a pseudo-terminal, as a login shell has: its leader (standing in for the
// shell) runs the panel as a job in a process group of its own, and waits for it.
struct terminalJob {
    pid_t leader;
    pid_t panel;
    int terminal; // the pseudo-terminal's controlling side, where an operator would type
    runningProgram program;
};

// `foreground` gives the terminal to the panel's group, as a job started without "&" has it;
// otherwise the leader keeps it and the panel is a background job.
terminalJob startOnTerminal(const fs::path& folder, bool foreground) {
    int out[2];
    int err[2];
    int told[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(told, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {-1, -1, -1, {-1, -1, -1, {}}};
    }
    std::vector<std::string> words = targetCommand(LCD_PANEL_EXECUTABLE);
    std::vector<char*> argv = argumentVector(&words);
    int terminal = -1;
    const pid_t leader = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (leader == 0) {
        const pid_t panel = fork();
        if (panel == 0) {
            setpgid(0, 0);
            std::signal(SIGINT, SIG_DFL);
            if (chdir(folder.c_str()) != 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
                _exit(127);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        setpgid(panel, panel);
        if (foreground) {
            tcsetpgrp(0, panel);
        }
        (void)write(told[1], &panel, sizeof panel);
        int status = 0;
        while (waitpid(panel, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? 0 : 1);
    }
    close(out[1]);
    close(err[1]);
    close(told[1]);
    pid_t panel = -1;
    if (leader < 0 || read(told[0], &panel, sizeof panel) != sizeof panel) {
        ADD_FAILURE() << "no job on a terminal";
    }
    close(told[0]);
    return {leader, panel, terminal, {leader, out[0], err[0], {}}};
}

// Interrupts the panel; a panel that was stopped instead is killed, and the test fails.
void stopJob(terminalJob* job) {
    kill(job->panel, SIGINT);
    kill(job->panel, SIGCONT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(job->leader, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(job->panel, SIGKILL);
            waitpid(job->leader, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    job->leader = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the panel did not end by the interrupt: " << status;
    EXPECT_EQ(drainErrors(&job->program), "");
    close(job->terminal);
}

class TerminalDevice : public testing::TestWithParam<bool> {
protected:
    // A test that failed on the way leaves its job running, or stopped.
    void TearDown() override {
        if (job.leader > 0 && waitpid(job.leader, nullptr, WNOHANG) == 0) {
            kill(-job.panel, SIGKILL);
            kill(job.leader, SIGKILL);
            waitpid(job.leader, nullptr, 0);
        }
    }

    scratchFolder scratch;
    fs::path folder = scratch.path;
    terminalJob job{-1, -1, -1, {-1, -1, -1, {}}};
};

// A background job that read its terminal would be stopped by SIGTTIN and show nothing ever
// again; one in the foreground would take a line typed at the terminal as the status.
TEST_P(TerminalDevice, IsNeverReadAndTheFileShowsAsSoonAsItIsBack) {
    const bool foreground = GetParam();
    fs::create_symlink("/dev/tty", folder / "print2LCD.txt");
    job = startOnTerminal(folder, foreground);
    ASSERT_GT(job.panel, 0);
    ASSERT_TRUE(readPanels(&job.program, 1, 5s)) << "no first panel";
    const std::string typed = "5 6 7 8 typed\n";
    ASSERT_EQ(write(job.terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(readPanels(&job.program, 3, 5s)) << "no panels while the file is the terminal";
    for (std::size_t n = 0; n < 3; ++n) {
        shownPanel panel;
        ASSERT_TRUE(parsePanel(panelAt(&job.program, n), &panel)) << panelAt(&job.program, n);
        EXPECT_EQ(panel.name, "") << "panel " << n;
        EXPECT_EQ(panel.ink, 0) << "panel " << n;
    }

    writeFileAtomically(folder / "print2LCD.txt", guest);
    // The panel may have been reading when the file came back; the one after that shows it.
    ASSERT_TRUE(readPanels(&job.program, 5, 5s)) << "no panels once the file is back";
    shownPanel last;
    ASSERT_TRUE(parsePanel(panelAt(&job.program, 4), &last));
    EXPECT_EQ(last.name, "guest");
    EXPECT_EQ(last.ink, 80);
    stopJob(&job);
}

INSTANTIATE_TEST_SUITE_P(Status, TerminalDevice, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "InTheForeground" : "InABackgroundJob";
                         });

// The full path of a program on PATH, or empty.
std::string findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = folder + "/" + program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

struct hostileName {
    const char* what;
    std::string name;
    std::string shown;
};

// The names steer a terminal on purpose.
// NOLINTBEGIN(misc-misleading-bidirectional)
const hostileName hostileNames[] = {
    {"a zero-width joiner at the end", "ab\xE2\x80\x8D", "ab?"},
    {"a zero-width space",
     "a\xE2\x80\x8B"
     "b",
     "a?b"},
    {"a right-to-left override",
     "a\xE2\x80\xAE"
     "bc",
     "a?bc"},
    {"a left-to-right embedding",
     "\xE2\x80\xAA"
     "ab",
     "?ab"},
    {"a right-to-left isolate, never closed",
     "\xE2\x81\xA7"
     "abc",
     "?abc"},
    {"a right-to-left mark",
     "1\xE2\x80\x8F"
     "2",
     "1?2"},
    {"a word joiner", "ab\xE2\x81\xA0", "ab?"},
    {"a byte-order mark",
     "\xEF\xBB\xBF"
     "ab",
     "?ab"},
    {"a soft hyphen", "ab\xC2\xAD", "ab?"},
    {"the 8-bit CSI",
     "\x9B"
     "2J",
     "?2J"},
    {"the CSI in UTF-8",
     "\xC2\x9B"
     "2J",
     "?2J"},
    {"an overlong CSI",
     "\xC0\x9B"
     "2J",
     "??2J"},
    {"a surrogate", "\xED\xA0\x80", "???"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"a sequence cut short", "ab\xE2\x80", "ab??"},
    {"an escape",
     "\x1B"
     "c",
     "?c"},
};
// NOLINTEND(misc-misleading-bidirectional)

// Runs tmux on a server of the test's own, so that it neither sees nor touches any other.
commandResult runTmux(const std::string& tmux, const std::string& server,
                      std::vector<std::string> arguments) {
    std::vector<std::string> words = {tmux, "-L", server, "-f", "/dev/null", "-u"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runCommand(words, "/");
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// tmux writes the characters of each cell of a row in order, and drops the trailing blanks:
// the panel's five rows, without the empty one after them.
std::string expectedScreen(const std::string& shownName) {
    const std::string panel = expectedPanel(shownName, "2", "1", "3", "4");
    return panel.substr(0, panel.size() - 1);
}

class TerminalNames : public testing::Test {
protected:
    void TearDown() override {
        if (!tmux.empty()) {
            runTmux(tmux, server, {"kill-server"});
        }
        unsetenv("LC_ALL");
    }

    std::string tmux = findOnPath("tmux");
    std::string server = "lcd-panel-test-" + std::to_string(getpid());
    scratchFolder scratch;
    fs::path folder = scratch.path;
};

// Every label is 32 columns wide, so a row that holds exactly its label and its value, cell
// after cell, has the value in column 33. A name that joined onto the next row, or pulled
// its cells left, shows as a row that is not.
TEST_F(TerminalNames, EveryValueStillStartsInColumn33InTmux) {
    if (tmux.empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    // The terminal's idea of a character's width comes from the locale tmux runs in.
    setenv("LC_ALL", "C.UTF-8", 1);
    for (std::size_t n = 0; n < std::size(hostileNames); ++n) {
        const fs::path panelFolder = folder / std::to_string(n);
        fs::create_directory(panelFolder);
        writeFileAtomically(panelFolder / "print2LCD.txt",
                            "1 2 3 4 " + hostileNames[n].name + "\n");
        std::vector<std::string> session = {
            "new-session",       "-d", "-x", "80", "-y", "30", "-s", "n" + std::to_string(n), "-c",
            panelFolder.string()};
        for (const std::string& word : targetCommand(LCD_PANEL_EXECUTABLE)) {
            session.push_back(word);
        }
        const commandResult started = runTmux(tmux, server, session);
        ASSERT_TRUE(WIFEXITED(started.status) && WEXITSTATUS(started.status) == 0)
            << started.errors;
    }
    for (std::size_t n = 0; n < std::size(hostileNames); ++n) {
        const std::string expected = expectedScreen(hostileNames[n].shown);
        const fs::path screen = folder / ("screen" + std::to_string(n));
        std::string rows;
        // The panel is written whole, so once its last label is on the screen all of it is.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (rows.find(panelLabels[4]) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(25ms);
            runTmux(tmux, server, {"capture-pane", "-t", "n" + std::to_string(n), "-b", "screen"});
            runTmux(tmux, server, {"save-buffer", "-b", "screen", screen.string()});
            rows = readWhole(screen);
        }
        EXPECT_EQ(rows.substr(0, expected.size()), expected) << hostileNames[n].what;
    }
}

} // namespace
