// What the parts of the status reader share, and no one else uses: the byte-level reader's
// primitives, the fast path that runs the scan ahead of it, and the opening of the file.
#pragma once

#include "FormatRules.h"
#include "StatusReader.h"

#include <cstddef>

// The byte-level reader (ByteLevelReader.cpp). Those that read go on from `at` in the parser's
// present phase and return where they left off, never past `end`.

// Ends the reading: nothing more is read, and the values stored so far stand.
void stop(statusParser* parser);
// Store the number or the name being read, as its end does; the next item is then due.
void storeNumber(statusParser* parser);
void storeName(statusParser* parser);

// Reads on from `at` in the present phase, item after item, up to the first whitespace byte at
// or after `notBefore` at which the reader stands between items, which it leaves unread; or to
// `end`, or to where the reading stops.
const char* readOn(statusParser* parser, const char* at, const char* end, const char* notBefore);

// Brings the reader from `from`, with `item` due, up to `to`: whole items that read without
// stopping, as the scan vouched. `from` is whitespace or the start of an item; an item that ends
// at `to` without the whitespace after it is left unstored, to be read on from there.
void replay(statusParser* parser, const char* from, int item, const char* to);

// Reads a word the scan left to the byte-level reader, up to the whitespace after it (the word
// may turn out to be two items, as in "4guest"), or to where the reading stops.
const char* readPastWord(statusParser* parser, const char* at, const char* end);

// Reads about `length` bytes with no scan, and on up to the whitespace after them, or to where
// the reading stops.
const char* readStretch(statusParser* parser, const char* at, const char* end, std::size_t length);

// The fast path (FastPath.cpp).

// The policy a read starts with: the scan's build given, the branches that spare most blocks
// the checks of their numbers in use.
fastPathPolicy freshFastPath(scanBuild build);

// From `at`, a whitespace byte between items where the reader's state is exact: the scan
// vouches for the items ahead, and the byte-level reader reads only the five before each of the
// scan's stops and whatever the scan cannot vouch for. Returns where the reader stands, `at` if the
// scan could not start; the parser's policy is updated for the next chunk.
const char* readFast(statusParser* parser, const char* at, const char* end);

// Opening the file (OpenStatusFile.cpp): the descriptor of the status file at `path`, open for
// reading without blocking, or -1 if it cannot be opened or is of a kind that is not read.
int openStatusFile(const char* path);
