// Throughput of the status reader against a plain loop over the formatted reading, on status
// files of one record, of 1 MB, and of 100 MB in every shape the generator makes, written
// under /tmp for the run and removed after it.
#include "LCDInterface.h"
#include "StatusReader.h"
#include "status_generator.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct statusFile {
    std::string label;
    std::filesystem::path path;
    std::string bytes;
};

// The reading that the project's reader replaces: one record a call, until one does not parse.
void baselineRead(const char* path, printerStatus* status, char* name) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return;
    }
    // The formatted reading is the very thing measured, conversion errors and all.
    // NOLINTNEXTLINE(cert-err34-c)
    while (std::fscanf(file, "%d\n%d\n%d\n%d\n%7s", &status->remainingInk, &status->remainingPaper,
                       &status->waitingCount, &status->currentState, name) == 5) {
    }
    std::fclose(file);
}

// The program's reading, but with the portable build of the fast path on every processor.
void portableRead(const char* path, printerStatus* status, char* name) {
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        readStatusFrom(descriptor, status, name, scanBuild::portable);
        close(descriptor);
    }
}

// The same reader fed through a stream's fread instead of read(2), to compare the two.
void streamRead(const char* path, printerStatus* status, char* name) {
    std::FILE* file = std::fopen(path, "r");
    if (file != nullptr) {
        readStatus(file, status, name);
        std::fclose(file);
    }
}

void readWith(benchmark::State& state, const statusFile* file,
              void (*read)(const char*, printerStatus*, char*)) {
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the framework's loop
        printerStatus status{};
        char name[userNameSize + 1]{}; // %7s writes up to eight bytes
        read(file->path.c_str(), &status, name);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(name);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->bytes.size()));
}

// The parser alone, on bytes already in memory, in the chunks that the reader reads.
void parseInMemory(benchmark::State& state, const statusFile* file) {
    const std::string_view bytes = file->bytes;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the framework's loop
        printerStatus status{};
        char name[userNameSize]{};
        statusParser parser;
        beginStatus(&parser, &status, name);
        for (std::size_t at = 0; at < bytes.size(); at += readChunkSize) {
            feedStatus(&parser, bytes.substr(at, readChunkSize));
        }
        endStatus(&parser);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(name);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Google Benchmark reports through an object of its reporter type; this one also keeps each
// run's throughput, to print how each reader compares with the baseline at the end.
struct ratioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> bytesPerSecond;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                bytesPerSecond[run.benchmark_name()] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatios(const ratioReporter* reporter, const std::vector<statusFile>* files) {
    std::cout << "\nMB/s, and the ratio to the baseline (fscanf loop)\n";
    for (const statusFile& file : *files) {
        const auto rate = [&](const char* reader) {
            const auto found = reporter->bytesPerSecond.find(std::string(reader) + "/" +
                                                             file.label + "/real_time");
            return found == reporter->bytesPerSecond.end() ? 0.0 : found->second;
        };
        const double baseline = rate("baseline");
        if (baseline <= 0) {
            continue;
        }
        // Its %7s leaves the rest of a longer name, which the next %d does not take.
        const bool stopsEarly = baseline > rate("parser");
        std::cout << "  " << file.label << ": baseline "
                  << (stopsEarly ? "stops at the first name of more than 7 bytes"
                                 : std::to_string(std::lround(baseline / 1e6)));
        for (const char* reader : {"reader", "portable", "fread", "parser"}) {
            std::cout << ", " << reader << " " << std::lround(rate(reader) / 1e6);
            if (!stopsEarly) {
                std::cout << " (" << std::setprecision(3) << rate(reader) / baseline << " x)";
            }
        }
        std::cout << "\n";
    }
}

std::vector<statusFile> makeFiles(const std::filesystem::path& folder) {
    std::vector<statusFile> files = {
        {"1record", folder / "one-record.txt", typicalStatusRecord(1)},
        {"1MB", folder / "1MB.txt", typicalStatusText(1'000'000, 2)},
    };
    for (const namedShape& shape : statusShapes()) {
        const std::string label = std::string("100MB-") + shape.name;
        files.push_back(
            {label, folder / (label + ".txt"), statusText(shape.shape, 100'000'000, 3)});
    }
    for (const statusFile& file : files) {
        std::ofstream(file.path, std::ios::binary) << file.bytes;
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string folder = (std::filesystem::temp_directory_path() / "lcd-panel-bench-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) {
        std::cerr << "cannot make a folder under " << std::filesystem::temp_directory_path()
                  << "\n";
        return 1;
    }
    const std::vector<statusFile> files = makeFiles(folder);
    for (const statusFile& file : files) {
        benchmark::RegisterBenchmark(("baseline/" + file.label).c_str(), readWith, &file,
                                     baselineRead)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("reader/" + file.label).c_str(), readWith, &file,
                                     readStatusFile)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("portable/" + file.label).c_str(), readWith, &file,
                                     portableRead)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("fread/" + file.label).c_str(), readWith, &file, streamRead)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("parser/" + file.label).c_str(), parseInMemory, &file)
            ->UseRealTime();
    }
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(&reporter, &files);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
}
