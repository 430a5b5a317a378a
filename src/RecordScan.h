// The fast path of the status reader. Most status files are long runs of records in the common
// form, so instead of stepping through every byte, it proves 64 bytes at a time that whole
// records will read without stopping. It stores nothing: the byte-level reader then reads only
// the last of those records, which is the one that counts.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t scanBlockSize = 64;

// One bit for each byte of a block: bit i stands for byte i.
struct byteClasses {
    std::uint64_t space; // the whitespace that separates items
    std::uint64_t digit; // '0' to '9'
};

byteClasses classifyBlock(const char* block);

// Starting at `at`, where a record is due, finds the longest run of records in the common
// form: four numbers of one to nine digits and no sign, then a name, every item preceded by
// whitespace and the name followed by it. Those read the same whatever their values, and they
// cannot stop the reading. Returns the end of the run (the byte after the last name), or `at`
// when it finds none; then *lastRecord is where the run's last record starts.
const char* scanWholeRecords(const char* at, const char* end, const char** lastRecord);
