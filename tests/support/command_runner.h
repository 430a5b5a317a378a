// Runs a short-lived command to its end, as a user would from a shell, and collects what it
// reported.
#pragma once

#include <filesystem>
#include <string>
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

// Runs `words` (the program's path first) in `folder` with the umask 022, so that the modes
// of the files it creates are known.
commandResult runCommand(const std::vector<std::string>& words,
                         const std::filesystem::path& folder);
