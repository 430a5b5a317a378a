#include "IppExchange.h"

#include "Pacing.h"

namespace {

struct exchangeClock {
    timespec deadline;
    bool timedOut;
    std::size_t received;
    bool tooLarge;
};

double secondsLeft(const exchangeClock* clock) {
    const timespec now = monotonicNow();
    return static_cast<double>(clock->deadline.tv_sec - now.tv_sec) +
           static_cast<double>(clock->deadline.tv_nsec - now.tv_nsec) / 1e9;
}

int giveUp(http_t* /*http*/, void* data) {
    if (data != nullptr) {
        static_cast<exchangeClock*>(data)->timedOut = true;
    }
    return 0;
}

// Every wait of libcups for the peer ends at the deadline, not a whole time-out after the
// last byte: false once the deadline has passed.
bool waitNoLongerThanLeft(http_t* http, exchangeClock* clock) {
    const double left = secondsLeft(clock);
    if (left <= 0) {
        clock->timedOut = true;
        return false;
    }
    httpSetTimeout(http, left, giveUp, clock);
    return true;
}

struct answerSource {
    http_t* http;
    exchangeClock* clock;
};

// libcups reads a message through this in pieces of the sizes it needs and takes a shorter
// piece for the end of the data, so each piece is read whole, as the peer sends it, however
// it is cut up in chunks and packets.
ssize_t readAnswer(void* data, ipp_uchar_t* buffer, size_t wanted) {
    auto* source = static_cast<answerSource*>(data);
    size_t filled = 0;
    while (filled < wanted) {
        if (!waitNoLongerThanLeft(source->http, source->clock)) {
            return -1;
        }
        const ssize_t got =
            httpRead2(source->http, reinterpret_cast<char*>(buffer) + filled, wanted - filled);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
        source->clock->received += static_cast<std::size_t>(got);
        if (source->clock->received > largestAnswer) {
            source->clock->tooLarge = true;
            return -1;
        }
    }
    return static_cast<ssize_t>(filled);
}

bool sendRequest(http_t* http, ipp_t* request, const char* resource, exchangeClock* clock) {
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    if (!waitNoLongerThanLeft(http, clock) || httpPost(http, resource) != 0) {
        return false;
    }
    ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        if (!waitNoLongerThanLeft(http, clock)) {
            return false;
        }
        state = ippWrite(http, request);
        if (state == IPP_STATE_ERROR) {
            return false;
        }
    }
    return true;
}

// The HTTP status of the answer, read a header line at a time until the deadline.
http_status_t answerStatus(http_t* http, exchangeClock* clock) {
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE) {
        if (!waitNoLongerThanLeft(http, clock)) {
            return HTTP_STATUS_ERROR;
        }
        status = httpUpdate(http);
    }
    return status;
}

exchangeEnd endOf(const exchangeClock* clock) {
    if (clock->tooLarge) {
        return exchangeEnd::tooLarge;
    }
    return clock->timedOut ? exchangeEnd::timedOut : exchangeEnd::failed;
}

exchangeResult exchange(http_t* http, ipp_t* request, const char* resource, exchangeClock* clock) {
    if (!sendRequest(http, request, resource, clock) ||
        answerStatus(http, clock) != HTTP_STATUS_OK) {
        return {endOf(clock), nullptr};
    }
    ipp_t* answer = ippNew();
    answerSource source{http, clock};
    if (ippReadIO(&source, readAnswer, 1, nullptr, answer) != IPP_STATE_DATA) {
        ippDelete(answer);
        return {endOf(clock), nullptr};
    }
    return {exchangeEnd::answered, answer};
}

timespec deadlineAfter(double seconds) {
    const auto whole = static_cast<long>(seconds);
    timespec deadline = secondsAfter(monotonicNow(), whole);
    deadline.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    return deadline;
}

} // namespace

exchangeResult exchangeWithin(http_t* http, ipp_t* request, const char* resource, double seconds) {
    exchangeClock clock{deadlineAfter(seconds), false, 0, false};
    const exchangeResult result = exchange(http, request, resource, &clock);
    // The clock is gone once this returns; any later wait gives up at the time-out, as here.
    httpSetTimeout(http, seconds, giveUp, nullptr);
    return result;
}
