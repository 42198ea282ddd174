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
// files it uploads. The call's CallContext keeps the start and the uploads;
// HttpClient sets the limits of each exchange with apply().
class TransferDeadline {
public:
    using Clock = std::chrono::steady_clock;

    static std::chrono::milliseconds uploadAllowance(std::size_t uploadBytes, const TransferLimits& limits);

    TransferDeadline(const TransferLimits& limits, std::size_t uploadBytes, Clock::time_point start);

    Clock::time_point at() const { return deadline_; }
    std::chrono::milliseconds remaining(Clock::time_point now = Clock::now()) const;

    // Sets the limits of an exchange that must end by `deadline` on `curl`:
    // the exchange limit with its upload allowance cut to the time left (at
    // least 1 ms), the connect limit within it and the stall rule; false when
    // libcurl refuses one of them.
    static bool apply(CURL* curl, const TransferLimits& limits, Clock::time_point deadline, std::size_t uploadBytes,
                      Clock::time_point now = Clock::now());

private:
    Clock::time_point deadline_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
