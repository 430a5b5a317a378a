// One IPP request and its answer over a kept connection, bounded in time and size whatever the
// peer does: silent, trickling a byte at a time, or sending without end.
#pragma once

#include <cups/http.h>
#include <cups/ipp.h>

// The most an answer may hold: the writer asks for a few attributes of one printer and of ten
// jobs, a few kilobytes; anything near this is not an answer to what it asked.
inline constexpr std::size_t largestAnswer = 256 * 1024;

enum class exchangeEnd {
    answered, // the answer is whole (its IPP status may still be an error)
    timedOut, // no whole answer within the time allowed
    tooLarge, // the answer ran past largestAnswer
    failed,   // the connection failed, or the server refused at the HTTP level
};

struct exchangeResult {
    exchangeEnd end;
    ipp_t* answer; // the caller's to delete; null unless answered
};

// Sends `request` (which stays the caller's) by POST to `resource` and reads the answer, all
// within `seconds` from now. Not cupsDoRequest: that first waits a second for a "100 Continue"
// that a silent server never sends, bounds each wait but not the whole, and after some
// failures makes the connection again with a time-out of 30 s. After anything but answered,
// the connection is fit only to be closed.
exchangeResult exchangeWithin(http_t* http, ipp_t* request, const char* resource, double seconds);
