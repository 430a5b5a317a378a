/*
 * Starts a command in a forked child with its output and errors on pipes, and gathers both until
 * they end or a shared deadline passes. runCommand builds the arguments, forks, lets drainPipes
 * read both pipes, then has waitForEnd collect the wait status. Draining comes before waiting,
 * because a command blocked on a full pipe would never end.
 */
#include "command_runner.h"

#include "target_emulator.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::vector<std::string> targetCommand(const std::string& executable) {
    std::vector<std::string> words;
    for (const std::string_view word : targetEmulator) {
        // An empty word would reach execv as an argument of its own, so it is left out.
        if (!word.empty()) {
            words.emplace_back(word);
        }
    }
    words.push_back(executable);
    return words;
}

std::vector<char*> argumentVector(std::vector<std::string>* words) {
    std::vector<char*> argv;
    argv.reserve(words->size() + 1);
    for (std::string& word : *words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

int waitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, const std::string& what) {
    int status = 0;
    while (true) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return status;
        }
        // The child is asked before the clock, so one that has already ended is not killed even
        // when the deadline is past.
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << what << " did not end in time: killed";
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait needs no deadline; it repeats only when a signal
    // interrupts it, and reaps the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

namespace {

// Reads both pipes to their ends, whichever the command fills first, until `deadline`.
// Returns whether both ended by then; either way, both are closed.
bool drainPipes(int out, int err, commandResult* result,
                std::chrono::steady_clock::time_point deadline) {
    pollfd ends[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* texts[] = {&result->output, &result->errors};
    int openEnds = 2;
    while (openEnds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as a timeout; a negative value must not reach
        // poll, which would then wait without limit.
        const int ready = left.count() > 0 ? poll(ends, 2, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            if (ready < 0) {
                ADD_FAILURE() << "poll failed";
            }
            for (const pollfd& end : ends) {
                if (end.fd >= 0) {
                    close(end.fd);
                }
            }
            return false;
        }
        for (int at = 0; at < 2; ++at) {
            // poll skips a negative descriptor and sets its revents to 0, so an ended pipe can
            // stay in the array.
            if (ends[at].fd < 0 || ends[at].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(ends[at].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[at]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(ends[at].fd);
                ends[at].fd = -1;
                --openEnds;
            }
        }
    }
    return true;
}

} // namespace

commandResult runCommand(const std::vector<std::string>& words,
                         const std::filesystem::path& folder) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {-1, {}, {}};
    }
    std::vector<std::string> copies = words;
    // Built before the fork, so that the child allocates nothing before execv.
    std::vector<char*> argv = argumentVector(&copies);

    const auto deadline = std::chrono::steady_clock::now() + endingBound;
    const pid_t pid = fork();
    if (pid == 0) {
        umask(022);
        const int devNull = open("/dev/null", O_RDWR);
        // The copies dup2 makes lack O_CLOEXEC, so 0, 1 and 2 stay open across execv while the
        // pipes' own descriptors close.
        if (chdir(folder.c_str()) != 0 || dup2(devNull, 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held these write ends, its reads would never see the pipes end.
    close(out[1]);
    close(err[1]);
    commandResult result{0, {}, {}};
    // A command that keeps its output open past the deadline is ended there too.
    const bool drained = drainPipes(out[0], err[0], &result, deadline);
    result.status =
        waitForEnd(pid, drained ? deadline : std::chrono::steady_clock::now(), words[0]);
    return result;
}
