#include "command_runner.h"

#include "target_emulator.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<std::string> targetCommand(const std::string& executable) {
    std::vector<std::string> words;
    for (const std::string_view word : targetEmulator) {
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

namespace {

// Reads both pipes to their ends, whichever the command fills first.
void drainPipes(int out, int err, commandResult* result) {
    pollfd ends[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* texts[] = {&result->output, &result->errors};
    int openEnds = 2;
    while (openEnds > 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ADD_FAILURE() << "poll failed";
            return;
        }
        for (int at = 0; at < 2; ++at) {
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
    std::vector<char*> argv = argumentVector(&copies);

    const pid_t pid = fork();
    if (pid == 0) {
        umask(022);
        const int devNull = open("/dev/null", O_RDWR);
        if (chdir(folder.c_str()) != 0 || dup2(devNull, 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    commandResult result{0, {}, {}};
    drainPipes(out[0], err[0], &result);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}
