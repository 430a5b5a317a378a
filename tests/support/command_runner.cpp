#include "command_runner.h"

#include "target_emulator.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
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

commandResult runCommand(const std::vector<std::string>& words,
                         const std::filesystem::path& folder) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {-1, {}};
    }
    std::vector<std::string> copies = words;
    std::vector<char*> argv = argumentVector(&copies);

    const pid_t pid = fork();
    if (pid == 0) {
        umask(022);
        const int devNull = open("/dev/null", O_RDWR);
        if (chdir(folder.c_str()) != 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    commandResult result{0, {}};
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(err[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        result.errors.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }
    close(err[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}
