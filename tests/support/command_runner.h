// Runs a short-lived command to its end, as a user would from a shell, and collects what it
// reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct commandResult {
    int status;         // the wait status
    std::string errors; // all that it wrote to standard error
};

// Runs `words` (the program's path first) in `folder` with the umask 022, so that the modes
// of the files it creates are known.
commandResult runCommand(const std::vector<std::string>& words,
                         const std::filesystem::path& folder);
