// Where an overlong name is cut to fit the record's name field.
#pragma once

#include <cstddef>

// How many of the first bytes of an overlong name to keep: at most userNameSize - 1, without
// cutting a UTF-8 sequence in two. `word` holds the name's first userNameSize bytes.
std::size_t keptNameLength(const char* word);
