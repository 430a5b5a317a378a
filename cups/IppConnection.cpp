#include "IppConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

// A name is looked up here rather than by libcups, whose lookup (getaddrinfo) cannot be cut
// short: a resolver that never answers held the first poll 10 s and more. getaddrinfo_a is
// waited for a slice at a time, and a lookup still under way when its poll ends is taken up
// by the next poll, so that at most one is ever under way.
struct nameLookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};
    bool begun = false;
};

namespace {

constexpr auto lookupSlice = std::chrono::milliseconds(50);

// What the guard's cut, if any, means for the poll.
std::string cutReason(guardCut cut) {
    switch (cut) {
    case guardCut::deadline:
        return "no answer within 1.5 s";
    case guardCut::stop:
        return "stopped";
    case guardCut::flood:
        return "an answer too large to be one";
    case guardCut::none:
        break;
    }
    return {};
}

int millisecondsLeft(const pollGuard* guard) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(timeLeft(guard)).count());
}

void closeHttp(ippConnection* connection) {
    if (connection->http != nullptr) {
        httpClose(connection->http);
        connection->http = nullptr;
    }
}

exchangeResult failedWith(ippConnection* connection, exchangeEnd end, std::string reason) {
    const std::string cut = cutReason(cutOf(&connection->guard));
    closeHttp(connection);
    // A lookup or a connection cut short says so in its own words.
    if (!cut.empty() && !(end == exchangeEnd::notConnected && !reason.empty())) {
        return {exchangeEnd::unreachable, nullptr, cut};
    }
    return {end, nullptr, std::move(reason)};
}

exchangeResult unreachable(ippConnection* connection, std::string reason) {
    return failedWith(connection, exchangeEnd::unreachable, std::move(reason));
}

// A list as libcups takes it (httpConnect2 copies it), made and freed here.
void freeAddresses(http_addrlist_t* addresses) {
    while (addresses != nullptr) {
        http_addrlist_t* next = addresses->next;
        std::free(addresses);
        addresses = next;
    }
}

http_addrlist_t* addressesOf(const addrinfo* found) {
    http_addrlist_t* first = nullptr;
    http_addrlist_t** next = &first;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(http_addr_t)) {
            continue;
        }
        auto* node = static_cast<http_addrlist_t*>(std::calloc(1, sizeof(http_addrlist_t)));
        if (node == nullptr) {
            break;
        }
        std::memcpy(&node->addr, at->ai_addr, at->ai_addrlen);
        *next = node;
        next = &node->next;
    }
    return first;
}

// An address written as one (-h 127.0.0.1, ipp://192.168.1.20/...), as most printers and
// servers are given: made at once, without the resolver's thread (a quarter of a megabyte of
// resident memory, a third of all the writer adds to what libcups needs).
http_addrlist_t* numericAddress(const ippConnection* connection) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(connection->host.c_str(), std::to_string(connection->port).c_str(), &hints,
                    &found) != 0) {
        return nullptr;
    }
    http_addrlist_t* addresses = addressesOf(found);
    freeaddrinfo(found);
    return addresses;
}

// The host's addresses, or null with `reason` set; waits no longer than the poll.
http_addrlist_t* lookUp(ippConnection* connection, std::string* reason) {
    if (http_addrlist_t* numeric = numericAddress(connection)) {
        return numeric;
    }
    if (!connection->lookup) {
        auto lookup = std::make_shared<nameLookup>();
        lookup->host = connection->host;
        lookup->service = std::to_string(connection->port);
        lookup->hints.ai_family = AF_UNSPEC;
        lookup->hints.ai_socktype = SOCK_STREAM;
        lookup->request.ar_name = lookup->host.c_str();
        lookup->request.ar_service = lookup->service.c_str();
        lookup->request.ar_request = &lookup->hints;
        gaicb* list[] = {&lookup->request};
        if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
            *reason = "the name could not be looked up";
            return nullptr;
        }
        lookup->begun = true;
        connection->lookup = lookup;
    }
    nameLookup* lookup = connection->lookup.get();
    int status = EAI_INPROGRESS;
    while ((status = gai_error(&lookup->request)) == EAI_INPROGRESS) {
        if (cutOf(&connection->guard) != guardCut::none) {
            *reason = "the name " + lookup->host + " could not be looked up in time";
            return nullptr;
        }
        const auto slice = std::min<pollClock::duration>(timeLeft(&connection->guard), lookupSlice);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
        const timespec wait{0, static_cast<long>(ns)};
        const gaicb* list[] = {&lookup->request};
        gai_suspend(list, 1, &wait);
    }
    http_addrlist_t* addresses = nullptr;
    if (status == 0) {
        addresses = addressesOf(lookup->request.ar_result);
        freeaddrinfo(lookup->request.ar_result);
    } else {
        *reason = std::string("no address for ") + lookup->host + ": " + gai_strerror(status);
    }
    connection->lookup.reset();
    return addresses;
}

bool connect(ippConnection* connection, std::string* reason) {
    // A domain socket's path needs no lookup: libcups makes its address itself.
    http_addrlist_t* addresses = nullptr;
    if (!connection->host.starts_with("/")) {
        addresses = lookUp(connection, reason);
        if (addresses == nullptr) {
            return false;
        }
    }
    // An ipps:// printer starts TLS inside this call, with waits of libcups's own; the guard
    // ends them at the poll's deadline.
    connection->http = httpConnect2(connection->host.c_str(), connection->port, addresses,
                                    AF_UNSPEC, connection->encryption, 1,
                                    std::max(millisecondsLeft(&connection->guard), 1), nullptr);
    freeAddresses(addresses);
    if (connection->http == nullptr) {
        // libcups reports every address that would not connect as EHOSTDOWN, whatever each
        // refused, or leaves the errno of closing the sockets it tried (EBADF); either text
        // would blame a host or a descriptor that may well be fine.
        const int error = errno;
        *reason = error == EHOSTDOWN || error == EBADF || error == 0 ? "no connection could be made"
                                                                     : std::strerror(error);
        return false;
    }
    return true;
}

// A kept connection is fit for the next request only while nothing waits on it: a peer that
// closed it while idle (as HTTP/1.0 printers and many embedded servers do without saying so)
// shows as readable, and so do bytes left over from the last answer, which would be read as
// the next one's. libcups would send on such a connection and fail.
bool fitForNextRequest(http_t* http) {
    if (httpGetReady(http) > 0) {
        return false;
    }
    pollfd waiting{httpGetFd(http), POLLIN | POLLRDHUP, 0};
    return poll(&waiting, 1, 0) == 0;
}

// Each of libcups's waits no longer than the poll has left (at least a millisecond: no time
// at all would have libcups wait without end), so that even without the guard's timer the
// poll ends near its deadline.
void waitNoLongerThanLeft(ippConnection* connection) {
    const auto left =
        std::max<pollClock::duration>(timeLeft(&connection->guard), std::chrono::milliseconds(1));
    httpSetTimeout(connection->http, std::chrono::duration<double>(left).count(), nullptr, nullptr);
}

// The HTTP status of the answer, past any "100 Continue".
http_status_t answerStatus(ippConnection* connection, http_status_t sent) {
    http_t* http = connection->http;
    http_status_t status = sent;
    const http_state_t state = httpGetState(http);
    if (state != HTTP_STATE_POST_RECV && state != HTTP_STATE_POST_SEND) {
        return httpGetStatus(http);
    }
    do {
        waitNoLongerThanLeft(connection);
        status = httpUpdate(http);
    } while (status == HTTP_STATUS_CONTINUE && cutOf(&connection->guard) == guardCut::none);
    return status;
}

// What a status other than 200 says, in its own words.
std::string statusReason(http_t* http, http_status_t status) {
    if (status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST) {
        const char* location = httpGetField(http, HTTP_FIELD_LOCATION);
        return location != nullptr && *location != '\0' ? std::string("moved to ") + location
                                                        : std::string("moved");
    }
    if (status == HTTP_STATUS_UNAUTHORIZED) {
        return "needs a login";
    }
    return "HTTP " + std::to_string(static_cast<int>(status)) + " " + httpStatus(status);
}

struct answerReader {
    ippConnection* connection;
    std::size_t received;
    bool tooLarge;
};

// libcups reads a message through this in pieces of the sizes it needs and takes a shorter
// piece for the end of the data, so each piece is read whole, as the peer sends it, however
// it is cut up in chunks and packets; and no more than largestAnswer in all.
ssize_t readAnswer(void* data, ipp_uchar_t* buffer, size_t wanted) {
    auto* reader = static_cast<answerReader*>(data);
    http_t* http = reader->connection->http;
    size_t filled = 0;
    while (filled < wanted) {
        // The clock alone, read without a system call: the guard's tick does the rest.
        if (timeLeft(&reader->connection->guard) == pollClock::duration::zero()) {
            return -1;
        }
        const ssize_t got =
            httpRead2(http, reinterpret_cast<char*>(buffer) + filled, wanted - filled);
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
        reader->received += static_cast<std::size_t>(got);
        if (reader->received > largestAnswer) {
            reader->tooLarge = true;
            return -1;
        }
    }
    return static_cast<ssize_t>(filled);
}

// The rest of the message after the IPP end tag: a chunked answer's last chunk, or nothing.
// Read so that the connection can carry the next request; a peer that sends more than a
// message may hold after its end has the connection given up instead (libcups's httpFlush
// would read it to the end, however long).
bool endOfMessageRead(ippConnection* connection) {
    constexpr std::size_t largestTail = 4096;
    char tail[512];
    std::size_t read = 0;
    while (read <= largestTail) {
        if (httpGetState(connection->http) == HTTP_STATE_WAITING) {
            return true;
        }
        if (cutOf(&connection->guard) != guardCut::none) {
            return false;
        }
        const ssize_t got = httpRead2(connection->http, tail, sizeof tail);
        if (got <= 0) {
            return got == 0 && httpGetState(connection->http) == HTTP_STATE_WAITING;
        }
        read += static_cast<std::size_t>(got);
    }
    return false;
}

// Whether the peer means the connection to end with this answer.
bool closesAfterAnswer(http_t* http) {
    const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
    if (connection != nullptr && strcasecmp(connection, "close") == 0) {
        return true;
    }
    return httpGetVersion(http) < HTTP_VERSION_1_1 &&
           (connection == nullptr || strcasecmp(connection, "keep-alive") != 0);
}

// `unanswered` tells whether the peer gave no status at all, as a connection it closed gives.
exchangeResult exchangeOnce(ippConnection* connection, ipp_t* request, const char* resource,
                            bool* unanswered) {
    *unanswered = false;
    http_t* http = connection->http;
    watchConnection(&connection->guard, httpGetFd(http));
    waitNoLongerThanLeft(connection);
    // libcups sends the request, finishes the last answer's message if it was left unread,
    // and follows a connection the server closed; the guard bounds it all.
    const http_status_t sent = cupsSendRequest(http, request, resource, ippLength(request));
    http_status_t status = sent;
    if (sent == HTTP_STATUS_CONTINUE || sent == HTTP_STATUS_OK) {
        status = answerStatus(connection, sent);
    }
    if (status == HTTP_STATUS_ERROR || cutOf(&connection->guard) != guardCut::none) {
        *unanswered = status == HTTP_STATUS_ERROR;
        const int error = httpError(http);
        return unreachable(connection,
                           error != 0 ? std::strerror(error) : "the connection was closed");
    }
    if (status != HTTP_STATUS_OK) {
        std::string reason = statusReason(http, status);
        closeHttp(connection);
        return {exchangeEnd::refused, nullptr, std::move(reason)};
    }
    ipp_t* answer = ippNew();
    answerReader reader{connection, 0, false};
    if (ippReadIO(&reader, readAnswer, 1, nullptr, answer) != IPP_STATE_DATA) {
        ippDelete(answer);
        // Told as the guard tells a flood it cut, which of the two comes first being a matter
        // of speed: one peer, one outcome.
        if (reader.tooLarge) {
            return unreachable(connection, "an answer too large to be one");
        }
        return unreachable(connection, "the answer was cut short");
    }
    if (!endOfMessageRead(connection) || closesAfterAnswer(connection->http)) {
        closeHttp(connection);
    }
    return {exchangeEnd::answered, answer, {}};
}

} // namespace

bool openConnection(ippConnection* connection) {
    return makeGuard(&connection->guard);
}

void beginPoll(ippConnection* connection, pollClock::duration budget) {
    startGuard(&connection->guard, budget);
}

void endPoll(ippConnection* connection) {
    stopGuard(&connection->guard);
}

exchangeResult exchange(ippConnection* connection, ipp_t* request, const char* resource) {
    if (connection->http != nullptr && !fitForNextRequest(connection->http)) {
        closeHttp(connection);
    }
    const bool kept = connection->http != nullptr;
    std::string reason;
    if (!kept && !connect(connection, &reason)) {
        return failedWith(connection, exchangeEnd::notConnected, reason);
    }
    bool unanswered = false;
    exchangeResult result = exchangeOnce(connection, request, resource, &unanswered);
    // A kept connection the peer closed just as the request went out: once more, afresh.
    if (unanswered && kept && cutOf(&connection->guard) == guardCut::none) {
        if (!connect(connection, &reason)) {
            return failedWith(connection, exchangeEnd::notConnected, reason);
        }
        result = exchangeOnce(connection, request, resource, &unanswered);
    }
    return result;
}

void closeConnection(ippConnection* connection) {
    closeHttp(connection);
    // A lookup the resolver's thread is still writing is left where it is, never freed under
    // it: the writer ends without destroying its source (main.cpp).
    if (connection->lookup) {
        gaicb* request = &connection->lookup->request;
        const int canceled = gai_cancel(request);
        if (canceled == EAI_ALLDONE && gai_error(request) == 0) {
            freeaddrinfo(request->ar_result);
        }
        if (canceled != EAI_NOTCANCELED) {
            connection->lookup.reset();
        }
    }
    dropGuard(&connection->guard);
}
