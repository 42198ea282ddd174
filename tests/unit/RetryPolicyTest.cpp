// Which failed exchanges are repeated, after what pause, and what the retry record says.
#include "tarvex/zelconnector/http/policy/RetryPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using std::chrono::milliseconds;
using tarvex::zelconnector::http::RetryPolicy;
using tarvex::zelconnector::http::request::RequestMethod;

namespace {

// 2026-12-13 04:00:00 UTC.
const auto NOW = std::chrono::system_clock::from_time_t(1797134400);

// A fixed clock and a fixed jitter fraction make every pause predictable: pause equals fraction
// times the attempt's cap, so 0.5 on a first attempt gives 250 ms.
RetryPolicy policyWithJitter(double fraction) {
    return RetryPolicy([] { return NOW; }, [fraction] { return fraction; });
}

// Starts at attempt 1 with 60 s left, so the deadline only matters in the tests that shorten it.
// Unless told otherwise, the request may have reached the server.
RetryPolicy::Attempt attempt(RequestMethod method, bool key, CURLcode result, long status, bool reached = true) {
    RetryPolicy::Attempt a;
    a.method = method;
    a.idempotencyKey = key;
    a.result = result;
    a.status = status;
    a.mayHaveReachedServer = reached;
    a.number = 1;
    a.timeLeft = milliseconds(60000);
    return a;
}

// GET and HEAD, and POST with an idempotency key, are repeated after connection failures, resets,
// lost answers, timeouts and statuses 429, 502, 503 and 504. They are not repeated after 500,
// other 4xx, name lookup failure, certificate failure or a body write error.
TEST(RetryPolicy, RepeatsTransientFailuresOnlyWhenRepeatingIsSafe) {
    const auto GET = RequestMethod::GET;
    const auto POST = RequestMethod::POST;
    const struct {
        const char* what;
        RetryPolicy::Attempt attempt;
        bool retry;
    } cases[] = {
        {"GET refused", attempt(GET, false, CURLE_COULDNT_CONNECT, 0, false), true},
        {"GET reset", attempt(GET, false, CURLE_RECV_ERROR, 0), true},
        {"GET closed before the answer", attempt(GET, false, CURLE_GOT_NOTHING, 0), true},
        {"GET closed inside the answer", attempt(GET, false, CURLE_PARTIAL_FILE, 200), true},
        {"GET timed out", attempt(GET, false, CURLE_OPERATION_TIMEDOUT, 0), true},
        {"GET 429", attempt(GET, false, CURLE_OK, 429), true},
        {"GET 502", attempt(GET, false, CURLE_OK, 502), true},
        {"GET 503", attempt(GET, false, CURLE_OK, 503), true},
        {"GET 504", attempt(GET, false, CURLE_OK, 504), true},
        {"GET 500", attempt(GET, false, CURLE_OK, 500), false},
        {"GET 404", attempt(GET, false, CURLE_OK, 404), false},
        {"GET 200", attempt(GET, false, CURLE_OK, 200), false},
        {"GET unknown name", attempt(GET, false, CURLE_COULDNT_RESOLVE_HOST, 0, false), false},
        {"GET untrusted server", attempt(GET, false, CURLE_PEER_FAILED_VERIFICATION, 0, false), false},
        {"GET body too large", attempt(GET, false, CURLE_WRITE_ERROR, 200), false},
        {"keyed POST lost answer", attempt(POST, true, CURLE_GOT_NOTHING, 0), true},
        {"keyed POST 503", attempt(POST, true, CURLE_OK, 503), true},
        {"keyed POST 400", attempt(POST, true, CURLE_OK, 400), false},
        {"keyless POST lost answer", attempt(POST, false, CURLE_GOT_NOTHING, 0), false},
        {"keyless POST reset", attempt(POST, false, CURLE_RECV_ERROR, 0), false},
        {"keyless POST 503", attempt(POST, false, CURLE_OK, 503), false},
        {"keyless POST 503 said unsent", attempt(POST, false, CURLE_OK, 503, false), false},
        {"keyless POST refused", attempt(POST, false, CURLE_COULDNT_CONNECT, 0, false), true},
        {"keyless POST handshake failed", attempt(POST, false, CURLE_SSL_CONNECT_ERROR, 0, false), true},
        {"keyless POST connect timed out", attempt(POST, false, CURLE_OPERATION_TIMEDOUT, 0, false), true},
        {"keyless POST answer timed out", attempt(POST, false, CURLE_OPERATION_TIMEDOUT, 0, true), false},
        {"keyless PUT reset", attempt(RequestMethod::PUT, false, CURLE_RECV_ERROR, 0), false},
        {"HEAD reset", attempt(RequestMethod::HEAD, false, CURLE_RECV_ERROR, 0), true},
    };
    // With a jitter of 0.5, every retry gets a non-zero pause, so the zero-delay check below only
    // has meaning for refusals.
    const RetryPolicy policy = policyWithJitter(0.5);
    for (const auto& c : cases) {
        const RetryPolicy::Decision d = policy.decide(c.attempt);
        EXPECT_EQ(c.retry, d.retry) << c.what << ": " << d.reason;
        // Every decision carries a reason, refusals included, because the reason goes into logs
        // and failure messages.
        EXPECT_FALSE(d.reason.empty()) << c.what;
        if (!d.retry) {
            // A decision not to retry must carry a zero delay.
            EXPECT_EQ(0, d.delay.count()) << c.what;
        }
    }
}

// Failures that happen while resolving the name, going through a proxy, connecting or during the
// TLS handshake mean the request never went out. A timeout counts as possibly delivered only once
// the transfer has started. Lost answers and send errors count as possibly delivered even before
// that.
TEST(RetryPolicy, KnowsWhichFailuresHappenBeforeTheRequestIsSent) {
    const struct {
        CURLcode result;
        bool transferStarted;
        bool mayHaveReached;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, false, false},
        {CURLE_COULDNT_RESOLVE_PROXY, false, false},
        {CURLE_COULDNT_CONNECT, false, false},
        {CURLE_PROXY, false, false},
        {CURLE_SSL_CONNECT_ERROR, false, false},
        {CURLE_PEER_FAILED_VERIFICATION, false, false},
        {CURLE_SSL_CERTPROBLEM, false, false},
        {CURLE_OPERATION_TIMEDOUT, false, false},
        {CURLE_OPERATION_TIMEDOUT, true, true},
        {CURLE_GOT_NOTHING, true, true},
        {CURLE_GOT_NOTHING, false, true},
        {CURLE_SEND_ERROR, false, true},
        {CURLE_RECV_ERROR, true, true},
        {CURLE_PARTIAL_FILE, true, true},
        {CURLE_OK, true, true},
    };
    for (const auto& c : cases) {
        // The flag overload decides only from the libcurl code and whether the transfer had begun.
        EXPECT_EQ(c.mayHaveReached, RetryPolicy::requestMayHaveReachedServer(c.result, c.transferStarted))
            << curl_easy_strerror(c.result) << " started " << c.transferStarted;
    }
    // A handle that never ran has no pre-transfer time.
    CURL* fresh = curl_easy_init();
    ASSERT_NE(nullptr, fresh);
    // The handle overload gives the same two answers as the flag overload with transferStarted
    // false.
    EXPECT_FALSE(RetryPolicy::requestMayHaveReachedServer(fresh, CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(RetryPolicy::requestMayHaveReachedServer(fresh, CURLE_GOT_NOTHING));
    curl_easy_cleanup(fresh);
}

TEST(RetryPolicy, AtMostThreeAttemptsWithFullJitterBackOff) {
    // The cap doubles with each attempt, starting from 500 ms: 500, 1000, 2000.
    EXPECT_EQ(500, RetryPolicy::backoffCap(1).count());
    EXPECT_EQ(1000, RetryPolicy::backoffCap(2).count());
    EXPECT_EQ(2000, RetryPolicy::backoffCap(3).count());

    for (double fraction : {0.0, 0.25, 0.999}) {
        const RetryPolicy policy = policyWithJitter(fraction);
        RetryPolicy::Attempt a = attempt(RequestMethod::GET, false, CURLE_OK, 503);
        a.number = 1;
        // The pause is truncated to whole milliseconds, so 0.999 × 500 = 499.5 gives 499.
        EXPECT_EQ(static_cast<long long>(fraction * 500), policy.decide(a).delay.count());
        a.number = 2;
        EXPECT_EQ(static_cast<long long>(fraction * 1000), policy.decide(a).delay.count());
        a.number = 3;
        // Attempt 3 is the last one allowed, so even a retryable 503 is refused, with a reason
        // that names the limit.
        const RetryPolicy::Decision last = policy.decide(a);
        EXPECT_FALSE(last.retry);
        EXPECT_NE(std::string::npos, last.reason.find("3 attempts")) << last.reason;
    }
    // A jitter source outside [0, 1) cannot stretch the pause beyond its cap.
    EXPECT_EQ(500, policyWithJitter(7.0).decide(attempt(RequestMethod::GET, false, CURLE_OK, 503)).delay.count());

    // The default jitter stays within the cap.
    const RetryPolicy random;
    // The default-constructed policy draws its own jitter, so fifty draws check that its pause
    // stays between 0 and the 500 ms cap.
    for (int i = 0; i < 50; ++i) {
        const auto d = random.decide(attempt(RequestMethod::GET, false, CURLE_RECV_ERROR, 0));
        EXPECT_TRUE(d.retry);
        EXPECT_GE(d.delay.count(), 0);
        EXPECT_LE(d.delay.count(), 500);
    }
}

// Retry-After may be a count of seconds, with spaces around it, or an HTTP date in one of three
// formats, measured against the fixed clock. A date already past gives no pause, and a wait longer
// than the time left refuses the retry. A negative number, text, an overlarge number or an empty
// value falls back to the jittered back-off of 250 ms.
TEST(RetryPolicy, RetryAfterIsHonouredWhenItFitsTheDeadline) {
    const struct {
        const char* retryAfter;
        long long timeLeftMs;
        bool retry;
        long long delayMs;
    } cases[] = {
        {"1", 60000, true, 1000},
        {" 2 ", 60000, true, 2000},
        {"0", 60000, true, 0},
        {"Sun, 13 Dec 2026 04:00:03 GMT", 60000, true, 3000},  // an HTTP date
        {"Sunday, 13-Dec-26 04:00:05 GMT", 60000, true, 5000},
        {"Sun Dec 13 04:00:04 2026", 60000, true, 4000},
        {"Sun, 13 Dec 2026 03:59:00 GMT", 60000, true, 0},  // already past
        {"30", 10000, false, 0},                            // beyond the deadline
        {"Sun, 13 Dec 2026 05:00:00 GMT", 60000, false, 0},
        {"-1", 60000, true, 250},  // not understood: the back-off applies
        {"soon", 60000, true, 250},
        {"99999999999999", 60000, true, 250},
        {"", 60000, true, 250},
    };
    const RetryPolicy policy = policyWithJitter(0.5);
    for (const auto& c : cases) {
        // A keyed POST answered with 503 is retryable, so only Retry-After and the deadline change
        // the outcome.
        RetryPolicy::Attempt a = attempt(RequestMethod::POST, true, CURLE_OK, 503);
        a.retryAfter = c.retryAfter;
        a.timeLeft = milliseconds(c.timeLeftMs);
        const RetryPolicy::Decision d = policy.decide(a);
        EXPECT_EQ(c.retry, d.retry) << c.retryAfter << ": " << d.reason;
        EXPECT_EQ(c.delayMs, d.delay.count()) << c.retryAfter;
    }
    // The back-off must fit the deadline too.
    RetryPolicy::Attempt late = attempt(RequestMethod::GET, false, CURLE_RECV_ERROR, 0);
    // The 250 ms back-off does not fit in 100 ms, so the retry is refused; 251 ms leaves room, so
    // the retry is allowed.
    late.timeLeft = milliseconds(100);
    EXPECT_FALSE(policy.decide(late).retry);
    late.timeLeft = milliseconds(251);
    EXPECT_TRUE(policy.decide(late).retry);
}

TEST(RetryPolicy, LogTextNamesTheAttemptThePauseAndTheReason) {
    const RetryPolicy policy = policyWithJitter(0.5);
    RetryPolicy::Attempt a = attempt(RequestMethod::POST, true, CURLE_OK, 503);
    a.retryAfter = "1";
    // The text numbers the attempt about to be made, 2 after attempt 1, and shows the Retry-After
    // pause of 1000 ms and the reason "HTTP 503".
    EXPECT_EQ("Repeating POST (attempt 2 of 3) in 1000 ms: HTTP 503", RetryPolicy::logText(a, policy.decide(a)));
    RetryPolicy::Attempt b = attempt(RequestMethod::GET, false, CURLE_COULDNT_CONNECT, 0, false);
    // Attempt 2 has a 1000 ms cap, so a jitter of 0.5 gives 500 ms. For a transport failure, the
    // reason is libcurl's own error text.
    b.number = 2;
    EXPECT_EQ("Repeating GET (attempt 3 of 3) in 500 ms: Couldn't connect to server",
              RetryPolicy::logText(b, policy.decide(b)));
}

}  // namespace
