#ifndef TARVEX_ZELCONNECTOR_HTTP_RETRYPOLICY_H
#define TARVEX_ZELCONNECTOR_HTTP_RETRYPOLICY_H

#include "tarvex/zelconnector/http/request/RequestMethod.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Decides whether an exchange that failed is sent again, and after what pause.
//
// An attempt is repeated when its outcome is transient (connection refused,
// reset or closed before a complete answer, a time-out, HTTP 429, 502, 503,
// 504) and repeating it is safe: a GET (or HEAD, OPTIONS), a request that
// carries an idempotency key (sent again with the same key), or any request
// that cannot have reached the server because the connection or the TLS
// handshake failed. At most MAX_ATTEMPTS attempts are made. The pause is a
// full-jitter exponential back-off (a random time up to 0.5 s, then 1 s,
// 2 s), or the server's Retry-After (seconds or an HTTP date) when it gives
// one; a pause that does not end before the call's deadline means no retry.
class RetryPolicy {
public:
    // The current time, for Retry-After dates.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // A random number in [0, 1).
    using Jitter = std::function<double()>;

    // What one finished attempt looked like.
    struct Attempt {
        request::RequestMethod method = request::RequestMethod::GET;
        bool idempotencyKey = false;            // the request carries an idempotency key
        CURLcode result = CURLE_OK;             // libcurl's result of the transfer
        bool mayHaveReachedServer = true;       // see requestMayHaveReachedServer()
        long status = 0;                        // HTTP status; 0 when no answer arrived
        std::string retryAfter;                 // the answer's Retry-After value, "" when absent
        int number = 1;                         // 1 for the first attempt
        std::chrono::milliseconds timeLeft{0};  // until the call's deadline
    };

    struct Decision {
        bool retry = false;
        std::chrono::milliseconds delay{0};  // pause before the next attempt
        std::string reason;                  // why the attempt failed, or why it is not repeated
    };

    static constexpr int MAX_ATTEMPTS = 3;
    static constexpr std::chrono::milliseconds FIRST_BACKOFF{500};

    // The system clock and a random jitter.
    RetryPolicy();
    RetryPolicy(Clock clock, Jitter jitter);

    Decision decide(const Attempt& attempt) const;

    // The level-4 record of a retry: "Repeating POST (attempt 2 of 3) in 420 ms: HTTP 503".
    static std::string logText(const Attempt& attempt, const Decision& decision);

    // A failed transfer or an answer worth repeating.
    static bool transient(CURLcode result, long status);
    // True when a header name ends with "Idempotency-Key" (any case): a
    // request that carries one may be sent again with the same key.
    static bool carriesIdempotencyKey(const std::map<std::string, std::string>& headers);
    // False when the request cannot have reached the server: the name was not
    // resolved, the connection or the TLS handshake failed, or a time-out
    // struck before the transfer began (`transferStarted` false).
    static bool requestMayHaveReachedServer(CURLcode result, bool transferStarted);
    // The same, with `transferStarted` read from the handle (a pre-transfer time
    // above zero).
    static bool requestMayHaveReachedServer(CURL* handle, CURLcode result);
    // Upper bound of the random pause after attempt `number`: 0.5 s, 1 s, 2 s, ...
    static std::chrono::milliseconds backoffCap(int number);
    // A Retry-After value as a pause: whole seconds, or an HTTP date (a past
    // date gives 0); nothing when absent or not understood.
    std::optional<std::chrono::milliseconds> retryAfterDelay(const std::string& value) const;

private:
    static bool safeToRepeat(const Attempt& attempt);
    static std::string failure(const Attempt& attempt);

    Clock clock_;
    Jitter jitter_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
