/*
 * Runs the panel program in the background and lets a test read its panels, measure it through
 * /proc and stop it. launch forks the program and hands back its pid and the read ends of its two
 * pipes; readPanels gathers output in the runningProgram, from which panelAt cuts single panels
 * and parsePanel takes the values. A run ends with stopProgram, which closes the output pipe, and
 * then drainErrors, which closes the error pipe.
 */
#include "program_runner.h"

#include "LCDInterface.h"
#include "ShownName.h"
#include "command_runner.h"
#include "panel_labels.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The newline of a panel's last line and the empty line after it.
constexpr std::string_view panelEnd = "\n\n";

std::size_t panelCount(const std::string& output) {
    std::size_t count = 0;
    // The search resumes behind each match, so no newline is counted for two panels.
    for (std::size_t at = output.find(panelEnd); at != std::string::npos;
         at = output.find(panelEnd, at + panelEnd.size())) {
        ++count;
    }
    return count;
}

} // namespace

scratchFolder::scratchFolder() {
    // mkdtemp overwrites the X's in place, so it needs a writable string.
    std::string pattern = testing::TempDir() + "lcd-panel-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << errno;
        return;
    }
    path = pattern;
}

scratchFolder::~scratchFolder() {
    // The path stays empty when mkdtemp failed, and then there is nothing to remove.
    if (path.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    // Gives each call in this process its own temporary name, also when threads write the same
    // path.
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path temporary =
        path.string() + ".tmp" + std::to_string(serial.fetch_add(1));
    {
        // The block closes the stream, and so flushes it, before the rename; otherwise a reader
        // could find the new file incomplete.
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
    }
    // The temporary lies in the same folder, so the rename replaces the target in one step: a
    // reader opens either the old file or the new one.
    std::filesystem::rename(temporary, path);
}

namespace {

// The user and group "nobody".
constexpr uid_t unprivilegedId = 65534;

runningProgram launch(const std::string& executable, const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, bool dropPrivileges) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {-1, -1, -1, {}};
    }
    std::vector<std::string> words = targetCommand(executable);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argumentVector(&words);

    const pid_t pid = fork();
    if (pid == 0) {
        // A shell may have started us with interrupts ignored; the program must get the
        // default action, as it would from a terminal.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        // The groups go before the user, because after setuid the process may no longer change
        // them. The chdir below then runs as "nobody", so that user must be able to enter the
        // folder.
        if (dropPrivileges && (setgroups(0, nullptr) != 0 || setgid(unprivilegedId) != 0 ||
                               setuid(unprivilegedId) != 0)) {
            _exit(126);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (chdir(folder.c_str()) != 0 || dup2(devNull, 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Only the child may hold the write ends, or readPanels and drainErrors would never see the
    // output end.
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0], {}};
}

// /proc/PID/<what> of the running program, whole.
std::string procFile(const runningProgram* program, const char* what) {
    // Files in /proc report a size of 0, so the text is read up to its end instead of by size.
    std::ifstream in("/proc/" + std::to_string(program->pid) + "/" + what);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

runningProgram startProgram(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments) {
    return launch(LCD_PANEL_EXECUTABLE, folder, arguments, false);
}

runningProgram startProgramUnprivileged(const std::filesystem::path& folder) {
    // Without root there are no privileges to drop, and the setgroups call in launch would fail.
    if (geteuid() != 0) {
        return launch(LCD_PANEL_EXECUTABLE, folder, {}, false);
    }
    // The build folder may lie in a folder that only root may enter, so the program runs
    // from a copy in a folder of its own.
    namespace fs = std::filesystem;
    const fs::path bin = folder / ".bin";
    fs::create_directory(bin);
    const fs::path executable = bin / "lcd-panel";
    // copy_file throws when the target exists, so as root a folder serves for one such start.
    fs::copy_file(LCD_PANEL_EXECUTABLE, executable);
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bin, open);
    fs::permissions(executable, open);
    // mkdtemp creates a folder with mode 0700; without wider permissions "nobody" could not enter
    // it. Others still get no right to write.
    fs::permissions(folder, open);
    return launch(executable.string(), folder, {}, true);
}

// `count` is the total since the start, not the number of new panels: after a call with 1, a call
// with 2 waits for one more. Output read beyond that stays in program->output for later calls.
bool readPanels(runningProgram* program, std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (panelCount(program->output) < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{program->out, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to give up.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(program->out, buffer, sizeof buffer);
        if (got <= 0) {
            return false; // the program closed its output: it has ended
        }
        program->output.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Counts from 0 and keeps the closing empty line, so the result compares directly with
// expectedPanel; it is empty while panel `n` is incomplete.
std::string panelAt(const runningProgram* program, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t end = program->output.find(panelEnd, start);
        if (end == std::string::npos) {
            return {};
        }
        start = end + panelEnd.size();
    }
    const std::size_t end = program->output.find(panelEnd, start);
    if (end == std::string::npos) {
        return {};
    }
    return program->output.substr(start, end + panelEnd.size() - start);
}

// Once the program has ended, this call reaps it and drops its wait status, so stopProgram must
// not follow a false result.
bool isRunning(const runningProgram* program) {
    int status = 0;
    return waitpid(program->pid, &status, WNOHANG) == 0;
}

int stopProgram(runningProgram* program, int signal) {
    kill(program->pid, signal);
    const int status = waitForEnd(program->pid, std::chrono::steady_clock::now() + endingBound,
                                  "the program, sent signal " + std::to_string(signal) + ",");
    // Output not yet read is lost here; the error pipe stays open for drainErrors.
    close(program->out);
    return status;
}

double cpuSeconds(const runningProgram* program) {
    // The fields after the command's name, which is in parentheses and may hold spaces;
    // utime and stime are the 14th and 15th fields of the line.
    const std::string stat = procFile(program, "stat");
    // The name may itself hold a ")", hence the search from the back. Skipping ")" and the space
    // puts the stream at field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    // Skips fields 3 to 13, which leaves utime as the next one.
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    // Both times are in clock ticks: at 100 ticks a second, 150 + 50 ticks give 2.0 seconds.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t openDescriptors(const runningProgram* program) {
    const std::filesystem::path fds = "/proc/" + std::to_string(program->pid) + "/fd";
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(fds),
                                                  std::filesystem::directory_iterator()));
}

long residentKilobytes(const runningProgram* program) {
    const std::string status = procFile(program, "status");
    const std::size_t at = status.find("VmRSS:");
    // A process that has ended but is not yet reaped has no such line.
    if (at == std::string::npos) {
        return -1;
    }
    // 6 is the length of "VmRSS:"; stol skips the blanks before the number and stops at the unit.
    return std::stol(status.substr(at + 6));
}

// Reads until every write end is closed, so it blocks while the program runs; call it after
// stopProgram, and once only, as it closes the pipe.
std::string drainErrors(runningProgram* program) {
    std::string errors;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(program->err, buffer, sizeof buffer)) > 0) {
        errors.append(buffer, static_cast<std::size_t>(got));
    }
    close(program->err);
    return errors;
}

namespace {

bool parseNumber(std::string_view text, std::int32_t* value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, *value);
    // The whole text must be the number: "12 " fails on ptr, "2147483648" on ec, and "+5" too,
    // since from_chars takes no plus sign.
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// A name as the panel shows it is one that shows as itself: nothing in it is replaced.
bool isShownName(std::string_view name) {
    // Longer names are refused before writeShownName gets the buffer of userNameSize bytes.
    if (name.size() >= userNameSize) {
        return false;
    }
    char shown[userNameSize];
    return writeShownName(name, shown) == name.size() &&
           std::string_view(shown, name.size()) == name;
}

} // namespace

// Accepts exactly one panel: five labelled lines in order, then the empty line and nothing more.
// On false, `shown` may already be partly filled.
bool parsePanel(std::string_view panel, shownPanel* shown) {
    std::string_view values[5];
    for (std::size_t line = 0; line < 5; ++line) {
        if (!panel.starts_with(panelLabels[line])) {
            return false;
        }
        panel.remove_prefix(panelLabels[line].size());
        const std::size_t end = panel.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        values[line] = panel.substr(0, end);
        panel.remove_prefix(end + 1);
    }
    shown->name = values[0];
    return panel == "\n" && isShownName(values[0]) && parseNumber(values[1], &shown->paper) &&
           parseNumber(values[2], &shown->ink) && parseNumber(values[3], &shown->waiting) &&
           parseNumber(values[4], &shown->state);
}

void expectInterruptedQuietly(runningProgram* program) {
    // On failure ASSERT_TRUE leaves the function, so an ended program is not signalled.
    ASSERT_TRUE(isRunning(program));
    const int status = stopProgram(program, SIGINT);
    // The program must die of the signal itself; catching SIGINT and exiting with a code of its
    // own fails here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_EQ(drainErrors(program), "");
}
