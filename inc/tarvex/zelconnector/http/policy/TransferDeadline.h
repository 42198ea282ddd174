#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSFERDEADLINE_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSFERDEADLINE_H

#include "tarvex/zelconnector/http/policy/TransferLimits.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>

namespace tarvex {
namespace zelconnector {
namespace http {

// The deadline of one exported call, from its limits (TransferLimits): every
// exchange ends within the exchange limit plus the upload allowance of what
// it sends, and the call (its token exchanges, its service exchange and their
// retries together) ends within the call limit plus the allowance of the
// files it uploads.
//
// A Scope marks the start of an exported call on its thread; forCall()
// gives the call's deadline to the API client, which hands it to the
// transport with each exchange.
class TransferDeadline {
public:
    using Clock = std::chrono::steady_clock;

    static std::chrono::milliseconds uploadAllowance(std::size_t uploadBytes, const TransferLimits& limits);

    TransferDeadline(const TransferLimits& limits, std::size_t uploadBytes, Clock::time_point start);

    Clock::time_point at() const { return deadline_; }

    // Moves the deadline by the allowance of files found to be uploaded later.
    void addUpload(std::size_t uploadBytes);
    std::chrono::milliseconds remaining(Clock::time_point now = Clock::now()) const;
    bool expired(Clock::time_point now = Clock::now()) const { return remaining(now).count() <= 0; }
    // Total time limit of the next exchange, which sends `uploadBytes`: the
    // exchange limit with its upload allowance, cut to the time left (at least 1 ms).
    std::chrono::milliseconds exchangeLimit(std::size_t uploadBytes, Clock::time_point now = Clock::now()) const;
    // Sets the total, connect and stall limits of the next exchange on `curl`;
    // false when libcurl refuses one of them.
    bool apply(CURL* curl, std::size_t uploadBytes, Clock::time_point now = Clock::now()) const;

    // Sets the limits of an exchange that must end by `deadline` on `curl`.
    static bool apply(CURL* curl, const TransferLimits& limits, Clock::time_point deadline, std::size_t uploadBytes,
                      Clock::time_point now = Clock::now());

    // The deadline of the exported call running on this thread, under the
    // limits of its context; outside a call, one that starts now.
    static TransferDeadline forCall(const TransferLimits& limits);
    // Adds the allowance of a file the running call uploads.
    static void addCallUpload(std::size_t uploadBytes);

    // Marks the start of an exported call on the calling thread while it
    // lives; a nested scope (a call from inside another one's work) keeps
    // the outer start.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool outermost_;
    };

private:
    TransferLimits limits_;
    Clock::time_point deadline_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
