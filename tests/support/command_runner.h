// Runs a short-lived command to its end, as a user would from a shell, and collects what it
// reported.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct commandResult {
    int status;         // the wait status
    std::string errors; // all that it wrote to standard error
    std::string output; // all that it wrote to standard output
};

// The words that run `executable`, a program built for the target: itself, or when the
// project is cross-built, the emulator the tests run under followed by it.
std::vector<std::string> targetCommand(const std::string& executable);

// The NUL-ended array of pointers into `words` that execv takes; valid while `words` is.
std::vector<char*> argumentVector(std::vector<std::string>* words);

// How long a command may take to run, or a program to end once it is told to: far longer than
// any takes at -O0, under the sanitizers or an emulator, on a busy machine. One that takes
// longer is killed and the test fails, where it would otherwise wait for ever.
inline constexpr std::chrono::seconds endingBound{60};

// Waits for the child `pid` to end, until `deadline`; one that has not ended by then is killed
// (SIGKILL), and a failure naming `what` is recorded. Returns its wait status.
int waitForEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, const std::string& what);

// Runs `words` (the program's path first) in `folder` with the umask 022, so that the modes
// of the files it creates are known; within endingBound, as waitForEnd.
commandResult runCommand(const std::vector<std::string>& words,
                         const std::filesystem::path& folder);
