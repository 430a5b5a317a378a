// A reader of the status file written for plainness rather than speed: the whole input in
// memory, one item at a time. The project's reader must agree with it on every input.
#pragma once

#include "LCDInterface.h"

#include <ostream>
#include <string>
#include <string_view>

struct readResult {
    printerStatus status;
    std::string name; // the name's text as the panel gets it: up to its first NUL
};

bool operator==(const readResult& a, const readResult& b);
void PrintTo(const readResult& result, std::ostream* out);

readResult referenceRead(std::string_view bytes);
