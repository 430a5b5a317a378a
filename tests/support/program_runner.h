// Runs the built lcd-panel as a user would: in a folder of its own, its output read through
// pipes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct runningProgram {
    pid_t pid;
    int out; // the read ends of its standard output and standard error
    int err;
    std::string output; // all that has been read from standard output so far
};

// A new empty folder under the test's temporary folder.
std::filesystem::path makeScratchFolder();

// Replaces the file whole, by rename, as a well-behaved writer does.
void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes);

runningProgram startProgram(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments = {});

// Reads standard output until `count` panels in all have arrived, or until `timeout`.
// Returns whether they did.
bool readPanels(runningProgram* program, std::size_t count, std::chrono::milliseconds timeout);

// The n-th whole panel read so far, from 0, with its empty line; empty if there is none.
std::string panelAt(const runningProgram* program, std::size_t n);

bool isRunning(const runningProgram* program);

// Sends the signal, waits for the process and returns its wait status.
int stopProgram(runningProgram* program, int signal);

// What the program wrote to standard error; call once it has ended.
std::string drainErrors(runningProgram* program);
