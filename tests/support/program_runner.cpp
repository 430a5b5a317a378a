#include "program_runner.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::string_view panelEnd = "\n\n";

std::size_t panelCount(const std::string& output) {
    std::size_t count = 0;
    for (std::size_t at = output.find(panelEnd); at != std::string::npos;
         at = output.find(panelEnd, at + panelEnd.size())) {
        ++count;
    }
    return count;
}

} // namespace

std::filesystem::path makeScratchFolder() {
    std::string pattern = testing::TempDir() + "lcd-panel-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << errno;
    }
    return pattern;
}

void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path temporary =
        path.string() + ".tmp" + std::to_string(serial.fetch_add(1));
    {
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
    }
    std::filesystem::rename(temporary, path);
}

runningProgram startProgram(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {-1, -1, -1, {}};
    }
    std::vector<std::string> words = {LCD_PANEL_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // A shell may have started us with interrupts ignored; the program must get the
        // default action, as it would from a terminal.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        const int devNull = open("/dev/null", O_RDONLY);
        if (chdir(folder.c_str()) != 0 || dup2(devNull, 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0], {}};
}

bool readPanels(runningProgram* program, std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (panelCount(program->output) < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{program->out, POLLIN, 0};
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

bool isRunning(const runningProgram* program) {
    int status = 0;
    return waitpid(program->pid, &status, WNOHANG) == 0;
}

int stopProgram(runningProgram* program, int signal) {
    kill(program->pid, signal);
    int status = 0;
    while (waitpid(program->pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(program->out);
    return status;
}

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
