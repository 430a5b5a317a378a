// Runs the built lcd-panel as a user would: in a folder of its own, its output read through
// pipes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct runningProgram {
    pid_t pid;
    int out; // the read ends of its standard output and standard error
    int err;
    std::string output; // all that has been read from standard output so far
};

// A new empty folder under the test's temporary folder, removed with all it holds when this
// goes out of scope: also when a failed assertion ends the test early.
struct scratchFolder {
    std::filesystem::path path;

    scratchFolder();
    ~scratchFolder();
    scratchFolder(const scratchFolder&) = delete;
    scratchFolder& operator=(const scratchFolder&) = delete;
};

// Replaces the file whole, by rename, as a well-behaved writer does.
void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes);

runningProgram startProgram(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments = {});

// As startProgram, but never as root: when the tests run as root, the program runs as the
// user and group "nobody" (65534), from a copy of the executable that user may run (kept in
// `folder`, so it goes with it), and `folder` is opened up so that it can enter it.
runningProgram startProgramUnprivileged(const std::filesystem::path& folder);

// Reads standard output until `count` panels in all have arrived, or until `timeout`.
// Returns whether they did.
bool readPanels(runningProgram* program, std::size_t count, std::chrono::milliseconds timeout);

// The n-th whole panel read so far, from 0, with its empty line; empty if there is none.
std::string panelAt(const runningProgram* program, std::size_t n);

bool isRunning(const runningProgram* program);

// What the running program has cost so far, in seconds of user and system CPU time.
double cpuSeconds(const runningProgram* program);

// How many file descriptors the running program holds open.
std::size_t openDescriptors(const runningProgram* program);

// Its resident set size, in kilobytes.
long residentKilobytes(const runningProgram* program);

// Sends the signal, waits for the process and returns its wait status; one that has not ended
// within endingBound is killed, and the test fails.
int stopProgram(runningProgram* program, int signal);

// What the program wrote to standard error; call once it has ended.
std::string drainErrors(runningProgram* program);

// Checks that the program still runs, interrupts it as an operator would, and checks that the
// interrupt ended it and that it wrote nothing to standard error.
void expectInterruptedQuietly(runningProgram* program);

// What one panel shows, taken apart.
struct shownPanel {
    std::string name;
    std::int32_t paper;
    std::int32_t ink;
    std::int32_t waiting;
    std::int32_t state;
};

// Whether `panel` is a whole, well-formed panel: the five labels in order, each value on its
// line (a decimal number in the signed 32-bit range, or a name of at most 7 bytes that the
// panel shows as it is, with nothing in it replaced by "?"), then the empty line. Fills `shown` if
// it is.
bool parsePanel(std::string_view panel, shownPanel* shown);
