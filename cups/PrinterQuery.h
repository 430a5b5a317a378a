// Asking a CUPS scheduler or an IPP printer for its status over one kept connection.
#pragma once

#include "StatusFromIpp.h"

#include <cups/http.h>
#include <string>

struct writerOptions;

// Where the status comes from, worked out once from the command line.
struct printerSource {
    bool isUri;            // an ipp:// or ipps:// URI, asked directly
    bool askServerDefault; // no queue given or set on the client's side: the server's default
    std::string queue;     // the queue's name, given or the client's default
    std::string host;      // a host name or address, or a domain socket's path
    int port;
    http_encryption_t encryption;
    std::string resource;    // for a URI: its path
    std::string printerUri;  // for a URI: itself
    std::string shownServer; // how messages name the server
};

// The kept connection, what a request's time-out left behind, and the server's default queue
// as its last answer named it.
struct printerLink {
    http_t* http;
    http_encryption_t encryption; // the source's, or required once the server asked for it
    bool timedOut;
    bool broken; // the last exchange failed below IPP, so the connection is given up
    std::string queue;
    // The owner that Get-Jobs last gave, and what the printer's answer was then: while that
    // stays as it was, the owner is too, and Get-Jobs is asked again only now and then.
    bool ownerKnown;
    jobsMark ownerMark;
    std::string ownerJobsUri;
    std::string owner;
    int pollsSinceOwner;
};

// Polls that may go by on an owner already known before Get-Jobs is asked again all the same.
inline constexpr int ownerRefreshPolls = 10;

// A link to the source, not yet connected.
printerLink linkTo(const printerSource* source);

// Seconds a connection attempt or a request may wait for an answer before it is given up.
inline constexpr double answerTimeoutSeconds = 1.5;

// The account this process runs as, and only that: whom a request names as its user, so that
// the server answers as it would answer this account. Empty where the account has no name,
// and then no name is sent.
std::string ownAccount();

// The CUPS-Get-Default request the writer sends where no destination is named: the default
// queue's attributes as Get-Printer-Attributes asks them, and its name. The caller owns it.
ipp_t* newDefaultRequest();

// Works out the source; false with `error` set for a URI that cannot be used.
bool sourceFromOptions(const writerOptions* options, printerSource* source, std::string* error);

enum class pollOutcome {
    answered,    // the record is the printer's status
    notFound,    // the server answers, but has no such queue (or no default destination)
    unreachable, // no connection, no answer in time, or the connection broke
    refused,     // the server answers with an error to the printer's attributes
};

struct pollResult {
    pollOutcome outcome;
    writerRecord record; // unknownRecord() unless answered
    std::string reason;  // for anything but answered: what went wrong, for a message
};

// One poll: Get-Printer-Attributes (CUPS-Get-Default for the server's default), then, where
// jobs are queued, Get-Jobs for the one being printed, or else for the first not completed.
// Connects first where the link has no connection; a connection that broke is closed and, unless a
// request timed out, made again once at once, since a server may close an idle connection.
pollResult pollPrinter(const printerSource* source, printerLink* link);

// Closes the connection, if any.
void closeLink(printerLink* link);
