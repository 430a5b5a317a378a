// The status of a CUPS queue or of any IPP printer, asked over one kept connection: the
// source the writer's loop polls (StatusSource.h).
#pragma once

#include "IppConnection.h"
#include "OwnerCache.h"
#include "StatusSource.h"

#include <string>

struct writerOptions;

// What to ask, worked out once from the command line, and the connection it is asked over.
struct ippSource {
    bool isUri;              // an ipp:// or ipps:// URI, asked directly
    bool askServerDefault;   // no queue given or set on the client's side: the server's default
    std::string queue;       // the queue's name, given or the client's default
    std::string resource;    // where requests go: a URI's path, "/" for a scheduler
    std::string printerUri;  // for a URI: itself
    std::string account;     // requesting-user-name: the account this process runs as
    std::string shownServer; // how messages name the server
    ippConnection connection;
    ownerCache owners;
    std::string defaultQueue; // the server's default queue, as its last answer named it
};

// The account this process runs as, and only that: whom a request names as its user, so that
// the server answers as it would answer this account (never CUPS_USER or cupsUser(), which
// anyone who starts the writer could set to another's name). Empty where the account has no
// name, and then no name is sent.
std::string ownAccount();

// The CUPS-Get-Default request the writer sends where no destination is named: the default
// queue's attributes as Get-Printer-Attributes asks them, and its name. The caller owns it.
ipp_t* newDefaultRequest();

// Works out the source; false with `error` set for a URI that cannot be used.
bool ippSourceFromOptions(const writerOptions* options, ippSource* source, std::string* error);

// One poll: Get-Printer-Attributes (CUPS-Get-Default for the server's default), then, where
// jobs are queued, Get-Jobs for the one being printed, or else for the first not completed;
// all within one deadline (PollGuard.h).
polledStatus pollIppSource(ippSource* source);

// Closes the connection, if any.
void closeIppSource(ippSource* source);
