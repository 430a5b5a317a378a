// The fast path's driver and its policy: how far the scan reads ahead of the byte-level
// reader, whether it checks every block's numbers in full, and when the byte-level reader reads
// on alone.
#include "StatusReaderParts.h"
#include "scan/RecordScan.h"

#include <algorithm>

namespace {

// Whether the next scan checks every block's numbers in full, from what this scan saw.
//
// Why: the branches that spare most blocks the checks cost nothing while the need for a check
// stays the same, and much where it comes or goes, when they go wrong; checking every block
// costs a little in each. Where the changes of need come to two blocks in five or more,
// checking every block is the cheaper (docs/performance.md). Each run of blocks that needed a
// check brings two changes, its start and its end: records of random shapes change the need
// about once a block, runs of records of one shape seldom. A block that holds trouble needs
// a check for the trouble's sake, which the byte-level reader reads: each of the scan's
// `rejections` counts for one run fewer, so that sparse trouble in records of one shape keeps
// the branches.
//
// Returns `checksEvery` where this scan saw fewer than 64 blocks, too few to tell, or checked
// every block already: the rest of the file then is checked in full too.
bool checksEveryBlockNext(const recordScan* scan, bool checksEvery, std::uint64_t rejections) {
    constexpr std::ptrdiff_t fewest = 64;
    constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);
    const std::ptrdiff_t blocks =
        std::min((scan->block - scan->scanStart) / blockBytes, sampledBlocks);
    if (checksEvery || blocks < fewest) {
        return checksEvery;
    }
    const std::uint64_t runs = scan->signRuns + scan->runRuns;
    const auto changes =
        static_cast<std::ptrdiff_t>(2 * (runs > rejections ? runs - rejections : 0));
    return changes * 5 >= blocks * 2;
}

// Trouble that comes back within this many bytes of where the scan resumed after the last is
// read byte by byte for a stretch, twice as long each time it comes back, up to a chunk: in a
// file where every record holds a word that the scan cannot vouch for (names run into their
// numbers, as "4guest"), handing over at every word would cost more than the byte-level reader
// alone.
constexpr std::ptrdiff_t troubleNearby = 96;
constexpr std::size_t firstStretch = 4096;

std::size_t nextStretch(std::size_t stretch, const char* trouble, const char* resumedAt) {
    if (resumedAt == nullptr || trouble - resumedAt >= troubleNearby) {
        return 0;
    }
    return stretch == 0 ? firstStretch : std::min(2 * stretch, readChunkSize);
}

// Whether the next scan compares numbers of ten with the largest a whole block at once, where
// the build can: where a number's first three digits did not settle it in one block in four
// or more of the scan's sampled blocks, as in numbers at the limits. Elsewhere each is compared
// on its own, in a loop that does not compare whole blocks (docs/performance.md).
bool comparesWholeNext(const recordScan* scan, bool comparesWhole) {
    constexpr std::ptrdiff_t fewest = 64;
    constexpr auto blockBytes = static_cast<std::ptrdiff_t>(scanBlockSize);
    const std::ptrdiff_t blocks =
        std::min((scan->block - scan->scanStart) / blockBytes, sampledBlocks);
    if (blocks < fewest) {
        return comparesWhole;
    }
    return static_cast<std::ptrdiff_t>(4 * scan->leadsPassed) >= blocks;
}

// What the next chunk's scan takes from this one's.
void learnFrom(fastPathPolicy* policy, const recordScan* scan, std::uint64_t rejections) {
    policy->checksEvery = checksEveryBlockNext(scan, policy->checksEvery, rejections);
    policy->comparesWhole = comparesWholeNext(scan, policy->comparesWhole);
}

} // namespace

fastPathPolicy freshFastPath(scanBuild build) {
    return fastPathPolicy{build, false, false};
}

namespace {

// What the byte-level reader reads of a chunk, in order: a replay the scan vouched for, and
// what it read itself from a rejected word on (the word, and a stretch after it), which may
// store any item. A replay of five items makes everything read before it count for nothing,
// so the fast path puts off each replay until the next stop tells whether its replay is
// such: most replays never run. Everything put off is read before the fast path returns,
// while the bytes are in the chunk.
struct putOff {
    bool any;
    const char* replayFrom; // null: five items back from replayTo (scanStop)
    int replayItem;
    const char* replayTo;
    const char* readFrom; // the byte-level reader's own reading after the replay
    int readItem;
    const char* readTo; // whitespace between items, or the end of the chunk
};

// The fast path's reading of one chunk, from the scan's start to the chunk's end.
struct fastRead {
    statusParser* parser;
    const char* start; // whitespace between items, before every stop
    const char* end;
    putOff off;
    const char* resumedAt; // where the scan resumed after the last rejected word, or null
    std::size_t stretch;   // the length of the last stretch read alone, or 0
    std::uint64_t rejections;
    const char* at; // where the byte-level reader stands after the last rejected word
};

// Where a replay starts: five items back from its end where the scan left that to be found.
const char* replayStart(const fastRead* read, const char* from, const char* to) {
    return from != nullptr ? from : itemStartBefore(read->start, to, formatRules::itemsPerRecord);
}

// Brings the reader's state up to the end of what was put off, as reading it in order would.
void catchUp(fastRead* read) {
    putOff* const off = &read->off;
    if (!off->any) {
        return;
    }
    off->any = false;
    replay(read->parser, replayStart(read, off->replayFrom, off->replayTo), off->replayItem,
           off->replayTo);
    read->parser->item = off->readItem;
    read->parser->phase = readPhase::between;
    readOn(read->parser, off->readFrom, read->end, off->readTo);
}

// The stop's replay, now: after what was put off, unless the replay holds five items.
void replayAt(fastRead* read, const scanStop* stop) {
    if (stop->allFive) {
        read->off.any = false;
    } else {
        catchUp(read);
    }
    replay(read->parser, replayStart(read, stop->replayFrom, stop->replayTo), stop->replayItem,
           stop->replayTo);
}

// The stop's replay, put off: what was put off before it is read now only where the replay
// needs it. The byte-level reader goes on from the stop with the item due there.
void putOffReplay(fastRead* read, const scanStop* stop) {
    if (!stop->allFive) {
        catchUp(read);
    }
    read->off = {true,     stop->replayFrom, stop->replayItem, stop->replayTo,
                 stop->at, stop->item,       stop->at};
    read->parser->item = stop->item;
    read->parser->phase = readPhase::between;
}

// A word the scan rejected: the byte-level reader reads it, and a stretch after it where
// trouble came back soon; before a stretch, which is long, what was put off is read at once, so
// that the stretch is never read twice. Where the reading goes on, the scan goes on after it.
resumePoint readRejected(void* reader, const scanStop* stop) {
    auto* const read = static_cast<fastRead*>(reader);
    statusParser* const parser = read->parser;
    read->stretch = nextStretch(read->stretch, stop->at, read->resumedAt);
    if (read->stretch != 0) {
        replayAt(read, stop);
    } else {
        putOffReplay(read, stop);
    }
    ++read->rejections;
    const char* at = readPastWord(parser, stop->at, read->end);
    if (read->stretch != 0 && at != read->end && parser->phase != readPhase::stopped) {
        at = readStretch(parser, at, read->end, read->stretch);
    }
    read->resumedAt = at;
    read->off.readTo = at;
    read->at = at;
    if (parser->phase == readPhase::stopped || at == read->end) {
        return {nullptr, 0};
    }
    return {at, parser->item};
}

} // namespace

const char* readFast(statusParser* parser, const char* at, const char* end) {
    fastPathPolicy* const policy = &parser->fastPath;
    recordScan scan;
    if (!beginScan(&scan, policy->build, at, end, parser->item, policy->checksEvery,
                   policy->comparesWhole)) {
        return at;
    }
    fastRead read{parser, at, end, {}, nullptr, 0, 0, at};
    const troubleHandOver handOver{readRejected, &read};
    for (;;) {
        const scanStop stop = scanItems(&scan, &handOver);
        if (stop.kind == stopKind::end) {
            replayAt(&read, &stop);
            learnFrom(policy, &scan, read.rejections);
            return stop.at;
        }
        if (stop.kind == stopKind::resynced) {
            read.stretch = 0;
            putOffReplay(&read, &stop);
            read.at = stop.at;
        }
        // A rejected stop comes back only where the scan does not go on after it.
        if (stop.kind == stopKind::rejected || parser->phase == readPhase::stopped ||
            read.at == end || !resumeScan(&scan, read.at, parser->item)) {
            catchUp(&read);
            learnFrom(policy, &scan, read.rejections);
            return read.at;
        }
    }
}
