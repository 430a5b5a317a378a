// Times whole processes the way a user meets them, adding almost nothing of its own: the
// program started in a folder until its first panel has come through a pipe (the first empty
// line), then killed, against `wc -l` on the folder's print2LCD.txt run the same way, to the
// end of its output. They take turns, wc -l first, round after round, so that a drift of the
// machine's speed touches both; each round's ratio is kept, and the median and the range of
// the ratios are printed.
//
//   first-panel ROUNDS FOLDER PROGRAM [PROGRAM...]
//
// Each program is run without arguments, in the environment this helper was given; several
// are timed in the same rounds, so that two builds compare as fairly as each does with wc -l.
// With -v, each round's milliseconds are printed too. Pin the helper (taskset), and the
// processes it starts are pinned with it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace {

using stopwatch = std::chrono::steady_clock;

struct launch {
    const char* folder;      // the working folder, or null
    const char* input;       // a file for standard input, or null
    const char* const* argv; // the command and its arguments, null-terminated
};

// Starts the command with its standard output on a pipe; returns its pid and sets *out to the
// pipe's read end, or returns -1.
pid_t start(const launch* what, int* out) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (what->folder != nullptr) {
        posix_spawn_file_actions_addchdir_np(&actions, what->folder);
    }
    if (what->input != nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, what->input, O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawnp takes the arguments as char* const*, as execvp does, and changes none.
    char* const* const argv = const_cast<char* const*>(what->argv);
    const int failed = posix_spawnp(&pid, what->argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return -1;
    }
    *out = ends[0];
    return pid;
}

// Reads until the bytes end with `until` (an empty one: until the end of the output); returns
// whether that came.
bool readUntil(int out, std::string_view until) {
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(out, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return until.empty();
        }
        seen.append(buffer, static_cast<std::size_t>(count));
        if (!until.empty() && seen.find(until) != std::string::npos) {
            return true;
        }
    }
}

// Milliseconds from the start of the command to `until` in its output, then the command
// killed if it still runs; negative if it could not be started or never printed it.
double timeRun(const launch* what, std::string_view until) {
    const auto begun = stopwatch::now();
    int out = -1;
    const pid_t pid = start(what, &out);
    if (pid < 0) {
        return -1;
    }
    const bool arrived = readUntil(out, until);
    const auto ended = stopwatch::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out);
    return arrived ? std::chrono::duration<double, std::milli>(ended - begun).count() : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

struct timings {
    std::string program; // a path made absolute, since the program starts in another folder
    std::vector<double> milliseconds;
    std::vector<double> ratios; // to wc -l in the same round
};

void report(const std::vector<double>* wc, const timings* each) {
    const auto [low, high] = std::minmax_element(each->ratios.begin(), each->ratios.end());
    std::printf("%-40s wc -l %7.2f ms  first panel %7.2f ms  %5.2f x (%4.2f-%4.2f)\n",
                each->program.c_str(), median(*wc), median(each->milliseconds),
                median(each->ratios), *low, *high);
}

int usage() {
    std::fputs("usage: first-panel [-v] ROUNDS FOLDER PROGRAM [PROGRAM...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    const int first = verbose ? 2 : 1;
    if (argc - first < 3) {
        return usage();
    }
    const long rounds = std::strtol(argv[first], nullptr, 10);
    const char* const folder = argv[first + 1];
    if (rounds < 1) {
        return usage();
    }
    const std::string file = std::string(folder) + "/print2LCD.txt";
    const char* const wcArgv[] = {"wc", "-l", nullptr};
    const launch wc{nullptr, file.c_str(), wcArgv};
    std::vector<double> wcTimes;
    std::vector<timings> programs;
    for (int i = first + 2; i < argc; ++i) {
        const std::string_view name = argv[i];
        programs.push_back({name.find('/') == std::string_view::npos
                                ? std::string(name)
                                : std::filesystem::absolute(name).string(),
                            {},
                            {}});
    }
    for (long round = 0; round < rounds; ++round) {
        const double wcTime = timeRun(&wc, "");
        if (wcTime <= 0) {
            std::fprintf(stderr, "first-panel: wc -l could not be run on %s\n", file.c_str());
            return 1;
        }
        wcTimes.push_back(wcTime);
        for (timings& each : programs) {
            const char* const programArgv[] = {each.program.c_str(), nullptr};
            const launch run{folder, nullptr, programArgv};
            const double time = timeRun(&run, "\n\n");
            if (time < 0) {
                std::fprintf(stderr, "first-panel: %s gave no panel\n", each.program.c_str());
                return 1;
            }
            each.milliseconds.push_back(time);
            each.ratios.push_back(time / wcTime);
            if (verbose) {
                std::printf("round %ld: wc -l %.2f ms, %s %.2f ms\n", round, wcTime,
                            each.program.c_str(), time);
            }
        }
    }
    for (const timings& each : programs) {
        report(&wcTimes, &each);
    }
    return 0;
}
