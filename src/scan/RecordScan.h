// The scan, the fast path of the status reader; this is its entry header, the only one of
// src/scan/ that the rest of the program includes. It reads the file as 64-byte blocks of
// bitmaps and proves, without storing a value, that a run of items will read without stopping:
// every number word is a sign and digits that fit in 32 bits, and every name is whatever lies
// between whitespace. The byte-level reader then reads only the five items before the point
// where the scan stops, which leaves it just where reading every item would have.
#pragma once

#include "BlockClasses.h"

#include <cstdint>

// The builds of the scan, each named by what it needs: the portable one, which runs
// everywhere, and on x86-64 (unless built with LCD_PANEL_SCAN=portable) one for processors with
// AVX2, BMI1, BMI2 and POPCNT. They give the same results.
enum class scanBuild : std::uint8_t { portable, avx2 };

inline constexpr scanBuild allScanBuilds[] = {scanBuild::portable, scanBuild::avx2};

// The fastest build that this processor runs well.
scanBuild bestScanBuild();
// Whether this program holds the build and this processor runs it.
bool runsScanBuild(scanBuild build);
// "portable", "avx2".
const char* scanBuildName(scanBuild build);

// The block classifiers of one build, as that build compiles them. Each bitmap has bit i for
// byte i of the block, or for the number whose first digit is byte i from `first`.
struct blockClassifiers {
    blockClasses (*classify)(const char* block); // whitespace and digits
    std::uint64_t (*signs)(const char* block);   // '+' and '-'
    std::uint64_t (*zeros)(const char* block);   // '0'
    // Of the ten-digit numbers from each place, those whose first three digits say they may be
    // too large for 32 bits; the 66 bytes from `first` must be readable.
    std::uint64_t (*leads)(const char* first);
    // Those larger than 2147483647, whatever their sign; the 73 bytes from `first` readable.
    std::uint64_t (*aboveLargest)(const char* first);
    // Of a block's word starts, those that start names, with `item` (0 to 4) due at the first.
    std::uint64_t (*names)(std::uint64_t wordStarts, int item);
};

// Those of a build that runsScanBuild(): the scan's entry points classify a first block with
// them, and the tests hold each to the portable ones.
blockClassifiers classifiersOf(scanBuild build);
// The portable build's with each bitmap gathered by a multiply rather than by any vector
// unit's own instruction, on every processor: what the tests hold every build's to.
blockClassifiers portableClassifiers();

// Where a scan stands: the block being scanned and what the blocks before it leave to it. Only
// what the next block needs is kept; where records begin is worked out only where the scan
// stops, by looking back from there.
struct recordScan {
    scanBuild build;
    const char* block; // the block being scanned; 64 bytes from here lie before `end`
    const char* end;
    blockClasses classes;  // of *block, with the bytes before a resumed scan taken as space
    int item;              // the item due at the next item start: 0 to 3 the numbers, 4 the name
    std::uint64_t inWord;  // 1 if the byte before the block is part of a word
    std::uint64_t inName;  // 1 if that word is a name, which then goes on into this block
    std::uint64_t signDue; // 1 if the block before ended in a number's sign: its digit is due
    std::uint64_t digitsBefore; // the digits of numbers in the block before
    // The digits of numbers other than zeros in the block before `nonzeroFor`, where a block
    // worked them out.
    std::uint64_t nonzeroBefore;
    const char* nonzeroFor;
    // Where the byte-level reader's state is exact, and the item due there.
    const char* syncedAt;
    int syncedItem;
    // Whether every block has its numbers checked in full, without the branches that spare
    // most blocks the checks: for files whose blocks need them by turns, at random, where
    // the branches would go wrong about once a block.
    bool checksEvery;
    // Whether a block whose numbers of ten may be too large is compared with the largest at
    // every place at once, where the build can: for files whose numbers often begin with 214.
    bool comparesWhole;
    // What the fast path's policy reads: where the scan began, to count its blocks; and where
    // the branches are taken, for each check the runs of blocks in a row that needed it and the
    // address of the last block that did, 0 before the first (an address as a number, so that
    // the distance to it is defined before there is one).
    const char* scanStart;
    const char* sampleEnd;     // after the blocks whose checks are counted, at most `end`
    std::uint64_t leadsPassed; // numbers of ten that their first digits did not settle, sampled
    std::uint64_t signRuns;
    std::uint64_t runRuns;
    std::uintptr_t lastSignCheck;
    std::uintptr_t lastRunCheck;
};

// How many blocks from where a scan began have the runs of checked blocks and the numbers of ten
// that their leads did not settle counted: enough to tell records of random shapes from runs of
// one shape, and no more, since the counting costs each checked block instructions.
inline constexpr std::ptrdiff_t sampledBlocks = 256;

// Why a scan stopped.
enum class stopKind : std::uint8_t {
    end,      // fewer than 64 bytes are left
    rejected, // `at` starts a word that the byte-level reader must read itself
    resynced, // after a long run of whitespace: the scan goes on from `at`, afresh
};

// Where a scan stopped, and how the byte-level reader catches up to that point: it reads
// [replayFrom, replayTo) with `replayItem` due at replayFrom; the bytes from there to `at` are
// whitespace, and those before `replayTo` whole items.
struct scanStop {
    // Null in a stop handed over (troubleHandOver) whose five items lie in the stop's block: the
    // replay then starts at the fifth item start back from `replayTo` (itemStartBefore(), from
    // any whitespace before the scan's start), which is looked for only if the replay runs.
    const char* replayFrom;
    int replayItem;
    const char* replayTo;
    const char* at;
    stopKind kind;
    int item; // the item due at `at`
    // Whether the replay holds five items, each item once, so that it leaves the reader where
    // reading every item would whatever the reader's state before it; otherwise the replay
    // starts where the scan began or resumed, and needs the reader's state there.
    bool allFive;
};

// Starts a scan at `at`, a whitespace byte before which the reader's state is exact, with
// `item` due next, every block checked in full or not. Returns false if fewer than 64 bytes
// lie ahead: nothing to scan.
bool beginScan(recordScan* scan, scanBuild build, const char* at, const char* end, int item,
               bool checksEvery, bool comparesWhole = false);

// Where the scan goes on after a word it handed over: a whitespace byte at or after the word,
// with `item` due there; or null, where it does not go on.
struct resumePoint {
    const char* at;
    int item;
};

// What the fast path's driver does with a word the scan cannot vouch for, called by the scan
// itself: the byte-level reader reads the word, and the scan goes on from where it stands,
// without returning to the driver. Why: in records with one glued item in ten the scan stops
// every 170 bytes or so, and the way out through the driver and back in, its state resumed in
// memory and copied in again, cost more than the hand-over's own work.
struct troubleHandOver {
    resumePoint (*readRejected)(void* reader, const scanStop* stop);
    void* reader;
};

// Scans on until a word the scan cannot vouch for, until fewer than 64 bytes are left, or until
// a long run of whitespace ends (stopKind). With a hand-over, each such word goes to it, and a
// rejected stop comes back only where the scan does not go on after it: the hand-over said so,
// or fewer than 64 bytes lie ahead of its resume point.
scanStop scanItems(recordScan* scan, const troubleHandOver* handOver = nullptr);

// Goes on after a rejection or a resync, once the byte-level reader has reached `at`, a
// whitespace byte at or after the stop, with `item` due. Bytes already classified are not
// classified again. Returns false if fewer than 64 bytes lie ahead.
bool resumeScan(recordScan* scan, const char* at, int item);
