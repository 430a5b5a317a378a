#include "IppSource.h"

#include "DefaultDestination.h"
#include "Options.h"

#include <cstring>
#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// A daemon has no one to ask: libcups's own callback would prompt for a password on the
// terminal and wait there for ever.
const char* noPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
    return nullptr;
}

struct asked {
    ipp_t* answer; // null unless the printer answered with its status
    pollOutcome outcome;
    std::string reason;
};

// Sends `request` (which it frees) and sorts out what came back.
asked ask(ippSource* source, ipp_t* request) {
    exchangeResult result = exchange(&source->connection, request, source->resource.c_str());
    ippDelete(request);
    switch (result.end) {
    case exchangeEnd::answered:
        break;
    case exchangeEnd::notConnected:
        // Where a scheduler is asked, the likeliest cause is that it does not run.
        return {nullptr, pollOutcome::unreachable,
                source->isUri ? result.reason : result.reason + " (is CUPS running?)"};
    case exchangeEnd::unreachable:
        return {nullptr, pollOutcome::unreachable, result.reason};
    case exchangeEnd::refused:
        return {nullptr, pollOutcome::refused, result.reason};
    }
    const ipp_status_t status = ippGetStatusCode(result.answer);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(result.answer);
        return {nullptr, pollOutcome::notFound, "no such destination"};
    }
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(result.answer);
        return {nullptr, pollOutcome::refused, ippErrorString(status)};
    }
    return {result.answer, pollOutcome::answered, {}};
}

ipp_t* newRequest(const ippSource* source, ipp_op_t operation, const std::string& printerUri) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri.c_str());
    if (!source->account.empty()) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     source->account.c_str());
    }
    return request;
}

asked askPrinter(ippSource* source, const std::string& printerUri) {
    ipp_t* request = newRequest(source, IPP_OP_GET_PRINTER_ATTRIBUTES, printerUri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  printerAttributesAskedCount, nullptr, printerAttributesAsked);
    return ask(source, request);
}

// One job of those `which` names: a scheduler's cost grows with each job it answers for.
asked askJobs(ippSource* source, const std::string& printerUri, const char* which) {
    ipp_t* request = newRequest(source, IPP_OP_GET_JOBS, printerUri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", 1);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  jobAttributesAskedCount, nullptr, jobAttributesAsked);
    return ask(source, request);
}

// The job being printed; where there is none, the first of the jobs not completed, which a
// scheduler lists by priority and then by age.
asked askOwnersJob(ippSource* source, const std::string& printerUri) {
    asked printing = askJobs(source, printerUri, "processing");
    if (printing.outcome == pollOutcome::unreachable ||
        (printing.answer != nullptr && holdsAJob(printing.answer))) {
        return printing;
    }
    ippDelete(printing.answer);
    return askJobs(source, printerUri, "not-completed");
}

// The printer-uri of a queue of the scheduler, as the scheduler names its own queues.
std::string queueUri(const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    return uri;
}

// CUPS-Get-Default, asking for the default queue's attributes, as Get-Printer-Attributes
// does: one request a poll follows the server's default wherever an administrator moves it.
asked askDefault(ippSource* source) {
    asked answered = ask(source, newDefaultRequest());
    if (answered.outcome == pollOutcome::notFound) {
        answered.reason = "no default destination";
    }
    source->defaultQueue.clear();
    ipp_attribute_t* name = answered.answer == nullptr
                                ? nullptr
                                : ippFindAttribute(answered.answer, "printer-name", IPP_TAG_NAME);
    if (name != nullptr && ippGetString(name, 0, nullptr) != nullptr) {
        source->defaultQueue = ippGetString(name, 0, nullptr);
    }
    return answered;
}

// The printer's attributes, and where to ask for its jobs: empty when that is not known.
asked askForPrinter(ippSource* source, std::string* jobsUri) {
    if (source->isUri) {
        *jobsUri = source->printerUri;
        return askPrinter(source, source->printerUri);
    }
    if (source->askServerDefault) {
        asked answered = askDefault(source);
        *jobsUri = source->defaultQueue.empty() ? std::string() : queueUri(source->defaultQueue);
        return answered;
    }
    *jobsUri = queueUri(source->queue);
    return askPrinter(source, *jobsUri);
}

polledStatus answeredWith(ipp_t* printer, ipp_t* jobs) {
    return {pollOutcome::answered, recordFromAnswers(printer, jobs), {}, {}, {}};
}

polledStatus pollOnce(ippSource* source) {
    std::string jobsUri;
    const asked printer = askForPrinter(source, &jobsUri);
    if (printer.answer == nullptr) {
        return {printer.outcome, unknownRecord(), printer.reason, {}, {}};
    }
    polledStatus result{};
    if (queuedJobsOf(printer.answer) == 0 || jobsUri.empty()) {
        forgetOwner(&source->owners);
        result = answeredWith(printer.answer, nullptr);
    } else if (const jobsMark mark = jobsMarkOf(printer.answer);
               const std::string* owner = ownerStillKnown(&source->owners, &mark, jobsUri)) {
        result = answeredWith(printer.answer, nullptr);
        result.record.user = *owner;
    } else {
        const asked jobs = askOwnersJob(source, jobsUri);
        if (jobs.outcome == pollOutcome::unreachable) {
            result = {jobs.outcome, unknownRecord(), jobs.reason, {}, {}};
        } else {
            result = answeredWith(printer.answer, jobs.answer);
            rememberOwner(&source->owners, &mark, jobsUri, result.record.user);
        }
        ippDelete(jobs.answer);
    }
    ippDelete(printer.answer);
    return result;
}

std::string destinationOf(const ippSource* source) {
    if (source->isUri) {
        return source->shownServer;
    }
    const std::string& queue = source->queue.empty() ? source->defaultQueue : source->queue;
    const std::string named = queue.empty() ? "the default destination" : "'" + queue + "'";
    return named + " on " + source->shownServer;
}

bool sourceFromUri(const std::string& uri, ippSource* source, std::string* error) {
    char scheme[32];
    char user[256];
    char host[HTTP_MAX_HOST];
    char resource[HTTP_MAX_URI];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        host[0] == '\0') {
        *error = "not a printer's URI: '" + uri + "'";
        return false;
    }
    source->isUri = true;
    source->connection.host = host;
    source->connection.port = port;
    source->connection.encryption =
        std::strcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : cupsEncryption();
    source->resource = resource;
    source->printerUri = uri;
    source->shownServer = uri;
    return true;
}

} // namespace

ipp_t* newDefaultRequest() {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    std::vector<const char*> names(printerAttributesAsked,
                                   printerAttributesAsked + printerAttributesAskedCount);
    names.push_back("printer-name");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(names.size()), nullptr, names.data());
    return request;
}

std::string ownAccount() {
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return {};
    }
    return found->pw_name;
}

bool ippSourceFromOptions(const writerOptions* options, ippSource* source, std::string* error) {
    cupsSetPasswordCB2(noPassword, nullptr);
    if (!options->server.empty()) {
        cupsSetServer(options->server.c_str());
    }
    source->account = ownAccount();
    const std::string& destination = options->destination;
    if (destination.starts_with("ipp://") || destination.starts_with("ipps://")) {
        if (!sourceFromUri(destination, source, error)) {
            return false;
        }
    } else {
        source->isUri = false;
        source->queue =
            destination.empty() ? clientDefaultDestination() : queueOfDestination(destination);
        source->askServerDefault = source->queue.empty();
        // A CUPS scheduler takes every request at its root. (Assigned a string, not the
        // literal: g++ 12 at -O3 warns falsely of an overlap there, GCC bug 105329.)
        source->resource = std::string(1, '/');
        source->connection.host = cupsServer();
        source->connection.port = ippPort();
        source->connection.encryption = cupsEncryption();
        source->shownServer = source->connection.host;
        if (!source->shownServer.starts_with("/")) {
            source->shownServer.append(":").append(std::to_string(ippPort()));
        }
    }
    // Without the guard's timer every wait is still bounded by what is left of the poll.
    openConnection(&source->connection);
    return true;
}

polledStatus pollIppSource(ippSource* source) {
    beginPoll(&source->connection, pollBudget);
    polledStatus result = pollOnce(source);
    endPoll(&source->connection);
    result.destination = destinationOf(source);
    result.server = source->shownServer;
    return result;
}

void closeIppSource(ippSource* source) {
    closeConnection(&source->connection);
}
