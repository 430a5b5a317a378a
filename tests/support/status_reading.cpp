/*
 * Runs the project's reader over bytes in memory and turns what it left into a result that can be
 * compared. Both ways in, by pieces and by stream, start from a fresh guarded name and end in
 * guardedResult, which gives nothing if the field's bounds were broken.
 */
#include "status_reading.h"

#include "StatusReader.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr char guard = '#';

} // namespace

guardedName freshGuardedName() {
    guardedName name{};
    name.bytes[userNameSize] = guard;
    return name;
}

std::optional<readResult> guardedResult(const printerStatus& status, const guardedName& name) {
    // The value-initialised name starts as all NULs, so a shorter name passes unless the reader
    // itself puts something in the field's last byte.
    if (name.bytes[userNameSize] != guard || name.bytes[userNameSize - 1] != '\0') {
        return std::nullopt;
    }
    return readResult{status, name.bytes};
}

std::optional<readResult> readInPieces(std::string_view bytes, std::span<const std::size_t> lengths,
                                       scanBuild build, bool checksEvery) {
    // An empty `lengths` is refused here too, which keeps the modulo below from dividing by zero;
    // with no bytes the loop never runs.
    if (!bytes.empty() && std::ranges::none_of(lengths, [](std::size_t n) { return n != 0; })) {
        return std::nullopt; // the pieces would never reach the end
    }
    printerStatus status{};
    guardedName name = freshGuardedName();
    statusParser parser;
    beginStatus(&parser, &status, name.bytes);
    parser.fastPath.build = build;
    parser.fastPath.checksEvery = checksEvery;
    // And the comparison of a whole block's numbers of ten where the build has it: both start
    // as a read's later chunks may.
    parser.fastPath.comparesWhole = checksEvery;
    for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
        const std::size_t length = lengths[i % lengths.size()];
        // substr cuts the last piece short: ten bytes with lengths {4, 0} go in as 4, 0, 4, 0, 2.
        feedStatus(&parser, bytes.substr(at, length));
        at += length;
    }
    endStatus(&parser);
    return guardedResult(status, name);
}

std::optional<readResult> readInPieces(std::string_view bytes, std::size_t piece, scanBuild build,
                                       bool checksEvery) {
    return readInPieces(bytes, std::span(&piece, 1), build, checksEvery);
}

std::optional<readResult> readThroughStream(std::string_view bytes) {
    // The stream reads from this copy, so it must outlive the fclose.
    std::string copy(bytes); // fmemopen wants a writable buffer
    std::FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (file == nullptr) {
        return std::nullopt;
    }
    printerStatus status{};
    guardedName name = freshGuardedName();
    readStatus(file, &status, name.bytes);
    std::fclose(file);
    return guardedResult(status, name);
}
