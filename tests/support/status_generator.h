// Status files as a writer that appends a record a second would leave them: records in the
// usual form of one item a line, with values in their everyday ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Records of ink 0 to 100, paper 0 to 500, waiting 0 to 20, state 0 to 9 and a name of 1 to
// 7 bytes, some of them Korean, until the text holds at least `size` bytes. The same seed
// gives the same text.
std::string typicalStatusText(std::size_t size, std::uint32_t seed);

// One such record.
std::string typicalStatusRecord(std::uint32_t seed);

// Writes the text of `size` bytes or a little more to `path`; returns whether it could.
bool writeTypicalStatusFile(const char* path, std::size_t size, std::uint32_t seed);
