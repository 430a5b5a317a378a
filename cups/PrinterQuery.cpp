#include "PrinterQuery.h"

#include "DefaultDestination.h"
#include "IppExchange.h"
#include "Options.h"

#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A daemon has no one to ask: libcups's own callback would prompt for a password on the
// terminal and wait there for ever.
const char* noPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*data*/) {
    return nullptr;
}

std::string lastError() {
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : std::strerror(errno);
}

struct answerOf {
    ipp_t* answer; // null when there was none
    pollOutcome outcome;
    std::string reason;
};

// An exchange that did not end in a whole answer: the connection is given up.
answerOf failedExchange(printerLink* link, exchangeEnd end) {
    link->broken = true;
    if (end == exchangeEnd::timedOut) {
        return {nullptr, pollOutcome::unreachable, "no answer within the time-out"};
    }
    if (end == exchangeEnd::tooLarge) {
        return {nullptr, pollOutcome::refused, "an answer too large to be one"};
    }
    // Only a status of 400 or more is the server's own answer; anything else (an error, or
    // a "100 Continue" left standing) means the connection failed on the way.
    const http_status_t status = httpGetStatus(link->http);
    if (status < HTTP_STATUS_BAD_REQUEST || httpGetFd(link->http) < 0) {
        return {nullptr, pollOutcome::unreachable, lastError()};
    }
    if (status == HTTP_STATUS_UPGRADE_REQUIRED) {
        link->encryption = HTTP_ENCRYPTION_REQUIRED;
    }
    return {nullptr, pollOutcome::refused, httpStatus(status)};
}

// Sends `request` (which it frees) and sorts out what came back.
answerOf ask(printerLink* link, ipp_t* request, const std::string& resource) {
    const exchangeResult result =
        exchangeWithin(link->http, request, resource.c_str(), answerTimeoutSeconds);
    ippDelete(request);
    link->timedOut = result.end == exchangeEnd::timedOut;
    if (result.end != exchangeEnd::answered) {
        return failedExchange(link, result.end);
    }
    ipp_t* answer = result.answer;
    // A server that means to close the connection has it made again at the next poll.
    link->broken = strcasecmp(httpGetField(link->http, HTTP_FIELD_CONNECTION), "close") == 0;
    const ipp_status_t status = ippGetStatusCode(answer);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(answer);
        return {nullptr, pollOutcome::notFound, "no such destination"};
    }
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(answer);
        return {nullptr, pollOutcome::refused, ippErrorString(status)};
    }
    return {answer, pollOutcome::answered, {}};
}

ipp_t* newRequest(ipp_op_t operation, const std::string& printerUri) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri.c_str());
    const std::string account = ownAccount();
    if (!account.empty()) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     account.c_str());
    }
    return request;
}

answerOf askPrinter(printerLink* link, const std::string& printerUri, const std::string& resource) {
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerUri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  printerAttributesAskedCount, nullptr, printerAttributesAsked);
    return ask(link, request, resource);
}

// One job of those `which` names: a scheduler's cost grows with each job it answers for.
answerOf askJobs(printerLink* link, const std::string& printerUri, const std::string& resource,
                 const char* which) {
    ipp_t* request = newRequest(IPP_OP_GET_JOBS, printerUri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", 1);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  jobAttributesAskedCount, nullptr, jobAttributesAsked);
    return ask(link, request, resource);
}

// The job being printed; where there is none, the first of the jobs not completed, which a
// scheduler lists by priority and then by age.
answerOf askOwnersJob(printerLink* link, const std::string& printerUri,
                      const std::string& resource) {
    answerOf printing = askJobs(link, printerUri, resource, "processing");
    if (printing.outcome == pollOutcome::unreachable ||
        (printing.answer != nullptr && holdsAJob(printing.answer))) {
        return printing;
    }
    ippDelete(printing.answer);
    return askJobs(link, printerUri, resource, "not-completed");
}

bool connectLink(const printerSource* source, printerLink* link, std::string* reason) {
    link->timedOut = false;
    link->broken = false;
    // A connection to an ipps:// printer starts TLS at once; libcups waits for the peer's
    // part of the handshake 10 s at most, whatever time-out is given here.
    link->http =
        httpConnect2(source->host.c_str(), source->port, nullptr, AF_UNSPEC, link->encryption, 1,
                     static_cast<int>(answerTimeoutSeconds * 1000), nullptr);
    if (link->http == nullptr) {
        // libcups reports every address that would not connect as EHOSTDOWN, whatever each
        // refused; its text would blame a host that may well be up.
        const std::string error = lastError();
        *reason = error == std::strerror(EHOSTDOWN) ? "no connection could be made" : error;
        return false;
    }
    return true;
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
answerOf askDefault(printerLink* link) {
    answerOf asked = ask(link, newDefaultRequest(), "/");
    if (asked.outcome == pollOutcome::notFound) {
        asked.reason = "no default destination";
    }
    link->queue.clear();
    ipp_attribute_t* name = asked.answer == nullptr
                                ? nullptr
                                : ippFindAttribute(asked.answer, "printer-name", IPP_TAG_NAME);
    if (name != nullptr && ippGetString(name, 0, nullptr) != nullptr) {
        link->queue = ippGetString(name, 0, nullptr);
    }
    return asked;
}

// The printer's attributes, and where to ask for its jobs: empty when that is not known.
answerOf askForPrinter(const printerSource* source, printerLink* link, std::string* jobsUri) {
    if (source->isUri) {
        *jobsUri = source->printerUri;
        return askPrinter(link, source->printerUri, source->resource);
    }
    if (source->askServerDefault) {
        answerOf asked = askDefault(link);
        *jobsUri = link->queue.empty() ? std::string() : queueUri(link->queue);
        return asked;
    }
    *jobsUri = queueUri(source->queue);
    // A CUPS scheduler takes every request at its root.
    return askPrinter(link, *jobsUri, "/");
}

pollResult pollOnce(const printerSource* source, printerLink* link) {
    std::string jobsUri;
    answerOf printer = askForPrinter(source, link, &jobsUri);
    if (printer.answer == nullptr) {
        return {printer.outcome, unknownRecord(), printer.reason};
    }
    if (queuedJobsOf(printer.answer) == 0 || jobsUri.empty()) {
        link->ownerKnown = false;
        pollResult result{pollOutcome::answered, recordFromAnswers(printer.answer, nullptr), {}};
        ippDelete(printer.answer);
        return result;
    }
    const jobsMark mark = jobsMarkOf(printer.answer);
    if (link->ownerKnown && mark.known && mark == link->ownerMark &&
        jobsUri == link->ownerJobsUri && link->pollsSinceOwner < ownerRefreshPolls) {
        ++link->pollsSinceOwner;
        pollResult result{pollOutcome::answered, recordFromAnswers(printer.answer, nullptr), {}};
        result.record.user = link->owner;
        ippDelete(printer.answer);
        return result;
    }
    answerOf asked = askOwnersJob(link, jobsUri, source->isUri ? source->resource : "/");
    if (asked.outcome == pollOutcome::unreachable) {
        ippDelete(printer.answer);
        return {asked.outcome, unknownRecord(), asked.reason};
    }
    pollResult result{pollOutcome::answered, recordFromAnswers(printer.answer, asked.answer), {}};
    link->ownerKnown = true;
    link->ownerMark = mark;
    link->ownerJobsUri = jobsUri;
    link->owner = result.record.user;
    link->pollsSinceOwner = 0;
    ippDelete(asked.answer);
    ippDelete(printer.answer);
    return result;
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

bool sourceFromOptions(const writerOptions* options, printerSource* source, std::string* error) {
    cupsSetPasswordCB2(noPassword, nullptr);
    if (!options->server.empty()) {
        cupsSetServer(options->server.c_str());
    }
    const std::string& destination = options->destination;
    *source = {};
    source->isUri = destination.starts_with("ipp://") || destination.starts_with("ipps://");
    if (!source->isUri) {
        source->queue =
            destination.empty() ? clientDefaultDestination() : queueOfDestination(destination);
        source->askServerDefault = source->queue.empty();
        source->host = cupsServer();
        source->port = ippPort();
        source->encryption = cupsEncryption();
        source->shownServer = source->host.starts_with("/")
                                  ? source->host
                                  : source->host + ":" + std::to_string(source->port);
        return true;
    }
    char scheme[32];
    char user[256];
    char host[HTTP_MAX_HOST];
    char resource[HTTP_MAX_URI];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, destination.c_str(), scheme, sizeof scheme, user,
                        sizeof user, host, sizeof host, &port, resource,
                        sizeof resource) < HTTP_URI_STATUS_OK ||
        host[0] == '\0') {
        *error = "not a printer's URI: '" + destination + "'";
        return false;
    }
    source->host = host;
    source->port = port;
    source->encryption =
        std::strcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : cupsEncryption();
    source->resource = resource;
    source->printerUri = destination;
    source->shownServer = destination;
    return true;
}

pollResult pollPrinter(const printerSource* source, printerLink* link) {
    bool fresh = false;
    if (link->http == nullptr) {
        std::string reason;
        if (!connectLink(source, link, &reason)) {
            return {pollOutcome::unreachable, unknownRecord(), reason};
        }
        fresh = true;
    }
    pollResult result = pollOnce(source, link);
    if (result.outcome == pollOutcome::unreachable && !fresh && !link->timedOut) {
        closeLink(link);
        std::string reason;
        if (!connectLink(source, link, &reason)) {
            return {pollOutcome::unreachable, unknownRecord(), reason};
        }
        result = pollOnce(source, link);
    }
    if (link->broken) {
        closeLink(link);
    }
    return result;
}

printerLink linkTo(const printerSource* source) {
    return {nullptr, source->encryption, false, false, {}, false, {}, {}, {}, 0};
}

void closeLink(printerLink* link) {
    if (link->http != nullptr) {
        httpClose(link->http);
    }
    link->http = nullptr;
    link->broken = false;
    link->ownerKnown = false;
    link->queue.clear();
}
