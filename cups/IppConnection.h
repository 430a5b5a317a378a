// One IPP request and its answer over a kept connection to a scheduler or a printer, inside
// the poll's one deadline (PollGuard.h) and bounded in size, whatever the peer does.
#pragma once

#include "PollGuard.h"

#include <cups/http.h>
#include <cups/ipp.h>
#include <memory>
#include <string>

// The most an answer may hold: the writer asks for a few attributes of one printer and of one
// job, a few kilobytes; anything near this is not an answer to what it asked.
inline constexpr std::size_t largestAnswer = 256 * 1024;

struct nameLookup; // a name lookup under way (IppConnection.cpp)

struct ippConnection {
    std::string host; // a host name or address, or a domain socket's path
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    http_t* http = nullptr; // null while there is no connection
    // A lookup that outlived the poll that began it: taken up by the next, never begun twice.
    std::shared_ptr<nameLookup> lookup;
    pollGuard guard{};
};

enum class exchangeEnd {
    answered,     // a whole answer (its IPP status may still be an error)
    notConnected, // no connection could be made (or the name has no address)
    unreachable,  // the connection broke, or no answer came within the poll's time
    refused,      // the peer answered at the HTTP level with something other than an answer
};

struct exchangeResult {
    exchangeEnd end;
    ipp_t* answer;      // the caller's to delete; null unless answered
    std::string reason; // unless answered, what went wrong, in words for a message
};

// Makes the guard's timer; false where it cannot be had (the polls are then bounded by
// libcups's own waits alone, each no longer than what is left of the poll).
bool openConnection(ippConnection* connection);

// A poll begins: its deadline is `budget` from now.
void beginPoll(ippConnection* connection, pollClock::duration budget);
void endPoll(ippConnection* connection);

// Sends `request` (which stays the caller's) by POST to `resource` and reads the answer,
// connecting first where there is no connection fit to use. After anything but answered the
// connection is closed, so that the next request starts on a fresh one.
exchangeResult exchange(ippConnection* connection, ipp_t* request, const char* resource);

// Closes the connection, if any, and ends a lookup under way as far as it can be ended; one
// that cannot be is left to end by itself, and the connection must then not be destroyed.
void closeConnection(ippConnection* connection);
