// Status files as writers leave them: records in the usual form of one item a line, with
// values in their everyday ranges, and the other shapes the format allows, each by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Records of ink 0 to 100, paper 0 to 500, waiting 0 to 20, state 0 to 9 and a name of 1 to
// 7 bytes, some of them Korean, until the text holds at least `size` bytes. The same seed
// gives the same text.
std::string typicalStatusText(std::size_t size, std::uint32_t seed);

// One such record.
std::string typicalStatusRecord(std::uint32_t seed);

enum class statusShape : std::uint8_t {
    typical,    // as above
    crlf,       // the same with CR LF line ends
    hangul,     // names of three Hangul syllables, nine bytes, which the reader cuts to two
    longName,   // one record whose name is the whole file
    spaces,     // the whole file whitespace, then one record
    padded,     // every item right-aligned in 20 columns, a record a line
    tenDigits,  // numbers of ten digits, 1000000000 to 2147483647
    signs,      // a sign on ink, paper and state
    mixed,      // a random one of the record shapes above, record by record
    limits,     // ten-digit numbers at the limits of 32 bits, of either sign
    tabs,       // tabs, vertical tabs and form feeds between the items
    mixedAll,   // a random one of typical, signs, limits, padded, tabs, CR LF and Hangul, record
                // by record
    mixedRuns,  // the same shapes in runs of 1 to 100 records, the run's shape and length at
                // random
    zeroPadded, // every number zero-padded to 16 digits, as by printf's %016d
    glued,      // no whitespace within a record: each number after the first glued to the one
                // before by its sign, the name to the last ("80+120-3+1guest")
    digitNames, // names with digits among letters ("ab12xy", "5xy"), which look glued and
                // are not
    gluedNames, // names whose lead looks like numbers glued by their signs ("0+7x", "+1x",
                // "12-3"), which the name's place in the record tells apart
    // Typical records, but in one record in 10, 30 or 100 the writer left out a separator:
    // by turns the state glued to the name ("1guest") and the paper glued to the ink by its
    // sign ("80+120"). The same records as `typical` of the same seed, as they read.
    troubleIn10,
    troubleIn30,
    troubleIn100,
};

struct namedShape {
    statusShape shape;
    const char* name;
};

std::span<const namedShape> statusShapes();

// The text of that shape, at least `size` bytes. The same seed gives the same text.
std::string statusText(statusShape shape, std::size_t size, std::uint32_t seed);

// Writes the text of `size` bytes or a little more to `path`, a megabyte at a time; returns
// whether it could.
bool writeStatusFile(const char* path, statusShape shape, std::size_t size, std::uint32_t seed);
