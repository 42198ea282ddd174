/*
 * Decides whether a failed HTTP exchange is repeated and after what pause. decide first names the
 * failure and keeps only transient failures. It then requires a method that may be repeated, an
 * idempotency key or proof that nothing was sent, and caps the number of attempts. The pause is
 * the server's Retry-After when it parses, otherwise a random fraction of an exponentially growing
 * cap, and a pause that does not fit the time left refuses the retry. The clock and the random
 * source are injected, so Retry-After dates and jitter depend only on them.
 */
#include "tarvex/zelconnector/http/policy/RetryPolicy.h"

#include "tarvex/zelconnector/http/request/RequestMethod.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

using request::methodName;
using request::RequestMethod;
using std::chrono::milliseconds;

namespace {

// Longer digit strings are rejected rather than parsed, which keeps std::stoll and the product
// from seconds to milliseconds far from overflow; nine digits stay under 10^9 seconds.
constexpr size_t MAX_RETRY_AFTER_DIGITS = 9;

// Codes of failures that happen before a request byte can reach the server:
// the URL or the set-up is refused, a name is not resolved, the TCP
// connection or the proxy tunnel is not made, or the TLS handshake fails
// (no request is sent before the handshake is complete).
bool failsBeforeSending(CURLcode result) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_FAILED_INIT:
        case CURLE_URL_MALFORMAT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return true;
        default:
            return false;
    }
}

// Compares byte by byte after std::tolower, so only ASCII letters fold; an empty suffix matches
// any text.
bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i]))) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& text) {
    // Only spaces and tabs are trimmed; a text made only of these gives an empty string.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

double randomFraction() {
    // Each thread has its own engine, seeded once from std::random_device, so threads neither
    // share it nor lock it; values fall in [0, 1).
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

// Uses the real wall clock, because Retry-After dates are absolute times, and the thread-local
// random source.
RetryPolicy::RetryPolicy() : RetryPolicy([] { return std::chrono::system_clock::now(); }, randomFraction) {}

RetryPolicy::RetryPolicy(Clock clock, Jitter jitter) : clock_(std::move(clock)), jitter_(std::move(jitter)) {}

RetryPolicy::Decision RetryPolicy::decide(const Attempt& attempt) const {
    Decision decision;
    // Every decision carries the failure text, even when nothing is repeated; the later branches
    // append the reason why not.
    decision.reason = failure(attempt);
    // A non-transient failure returns with retry false and a zero delay.
    if (!transient(attempt.result, attempt.status)) return decision;
    if (!safeToRepeat(attempt)) {
        decision.reason += ": not repeated, the request may have reached the server and carries no idempotency key";
        return decision;
    }
    // number counts the attempts already made, so once it reaches MAX_ATTEMPTS the budget is used
    // up.
    if (attempt.number >= MAX_ATTEMPTS) {
        decision.reason += ": not repeated after " + std::to_string(attempt.number) + " attempts";
        return decision;
    }
    const std::optional<milliseconds> asked = retryAfterDelay(attempt.retryAfter);
    // A usable Retry-After wins over backoff however long it asks for; only the deadline check
    // below bounds it.
    if (asked) {
        decision.delay = *asked;
    } else {
        // The jitter is clamped so an injected source outside [0, 1] can neither give a negative
        // pause nor exceed the cap. Example: fraction 0.25 on attempt 3 gives a quarter of four
        // times FIRST_BACKOFF.
        const double fraction = std::clamp(jitter_(), 0.0, 1.0);
        const auto cap = static_cast<double>(backoffCap(attempt.number).count());
        decision.delay = milliseconds(static_cast<long long>(fraction * cap));
    }
    // A pause equal to the time left also refuses, since the next attempt would start with no
    // time; the delay is then reported as 0.
    if (decision.delay >= attempt.timeLeft) {
        decision.reason +=
            ": not repeated, a pause of " + std::to_string(decision.delay.count()) + " ms does not fit the deadline";
        decision.delay = milliseconds(0);
        return decision;
    }
    decision.retry = true;
    return decision;
}

std::string RetryPolicy::logText(const Attempt& attempt, const Decision& decision) {
    // Names the next attempt: after attempt 2 of a GET the text reads "Repeating GET (attempt 3
    // of" followed by MAX_ATTEMPTS.
    return std::string("Repeating ") + methodName(attempt.method) + " (attempt " + std::to_string(attempt.number + 1) +
           " of " + std::to_string(MAX_ATTEMPTS) + ") in " + std::to_string(decision.delay.count()) +
           " ms: " + decision.reason;
}

bool RetryPolicy::transient(CURLcode result, long status) {
    switch (result) {
        case CURLE_OK:
            // A completed exchange is transient only for 429 and the gateway statuses 502, 503 and
            // 504; any other status, 500 included, is final.
            return status == 429 || status == 502 || status == 503 || status == 504;
        case CURLE_COULDNT_CONNECT:     // refused or unreachable
        case CURLE_SSL_CONNECT_ERROR:   // among others, a reset during the handshake
        case CURLE_OPERATION_TIMEDOUT:  // any limit: connect, total time, stall rule
        case CURLE_GOT_NOTHING:         // closed before any answer
        case CURLE_PARTIAL_FILE:        // closed before the whole answer
        case CURLE_SEND_ERROR:          // reset while sending
        case CURLE_RECV_ERROR:          // reset while receiving
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

bool RetryPolicy::carriesIdempotencyKey(const std::map<std::string, std::string>& headers) {
    for (const auto& header : headers) {
        // Matches by suffix, so a prefixed name such as X-Idempotency-Key also counts; the
        // header's value is not looked at.
        if (endsWithIgnoringCase(header.first, "Idempotency-Key")) return true;
    }
    return false;
}

bool RetryPolicy::requestMayHaveReachedServer(CURLcode result, bool transferStarted) {
    // The failures listed in failsBeforeSending end before any request byte could leave, so
    // repeating them cannot duplicate work.
    if (failsBeforeSending(result)) return false;
    // A time-out in the connect phase leaves the pre-transfer time at zero.
    if (result == CURLE_OPERATION_TIMEDOUT) return transferStarted;
    return true;
}

bool RetryPolicy::requestMayHaveReachedServer(CURL* handle, CURLcode result) {
    curl_off_t pretransfer = 0;
    // Without a handle or without the pre-transfer time, the request is assumed to have been sent,
    // which can only ever forbid a retry.
    if (handle == nullptr || curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK) {
        return requestMayHaveReachedServer(result, true);
    }
    // The pre-transfer time is in microseconds; any value above zero means the connection was set
    // up and sending may have begun.
    return requestMayHaveReachedServer(result, pretransfer > 0);
}

milliseconds RetryPolicy::backoffCap(int number) {
    // number 1 gives FIRST_BACKOFF, 2 gives twice it and 3 four times it; from attempt 17 on, the
    // cap stays at 65536 times FIRST_BACKOFF, so the shift never overflows.
    const int doublings = std::clamp(number - 1, 0, 16);
    return FIRST_BACKOFF * (1LL << doublings);
}

std::optional<milliseconds> RetryPolicy::retryAfterDelay(const std::string& value) const {
    const std::string text = trimmed(value);
    if (text.empty()) return std::nullopt;
    // All digits means a delay in seconds, so "120" gives 120000 ms; "-5" or "1.5" are not all
    // digits and go on to the date branch, which rejects them because they hold no letter.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > MAX_RETRY_AFTER_DIGITS) return std::nullopt;
        return std::chrono::seconds(std::stoll(text));
    }
    // Every HTTP date names a month; libcurl's parser would read other text too.
    const bool named =
        std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    if (!named) return std::nullopt;
    const time_t date = curl_getdate(text.c_str(), nullptr);
    // curl_getdate returns -1 for text it cannot read.
    if (date < 0) return std::nullopt;
    const auto wait = std::chrono::system_clock::from_time_t(date) - clock_();
    // A date already past gives a zero pause rather than a negative one.
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(wait));
}

bool RetryPolicy::safeToRepeat(const Attempt& attempt) {
    const bool safeMethod = attempt.method == RequestMethod::GET || attempt.method == RequestMethod::HEAD ||
                            attempt.method == RequestMethod::OPTIONS;
    // An answer proves that the request arrived, whatever the caller says.
    const bool unsent = !attempt.mayHaveReachedServer && attempt.result != CURLE_OK;
    // Example: a POST without a key that timed out in the connect phase is repeated; the same POST
    // answered with 503 is not.
    return safeMethod || attempt.idempotencyKey || unsent;
}

std::string RetryPolicy::failure(const Attempt& attempt) {
    // An HTTP status becomes text such as "HTTP 503"; a transport failure gives libcurl's message
    // for the code.
    if (attempt.result == CURLE_OK) return "HTTP " + std::to_string(attempt.status);
    return curl_easy_strerror(attempt.result);
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
