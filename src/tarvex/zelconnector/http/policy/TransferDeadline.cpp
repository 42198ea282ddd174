/*
 * Turns the transfer limits into libcurl time-outs, all bounded by one overall deadline per call.
 * The deadline is fixed once, from the call time-out plus an allowance that grows with the upload
 * size. Each attempt then gets its own exchange time-out, cut to what is left of that deadline,
 * and a connect time-out that is never above it.
 */
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"

#include <algorithm>

namespace tarvex {
namespace zelconnector {
namespace http {

using std::chrono::milliseconds;

namespace {

// Never below 1 ms, because 0 would switch libcurl's time-out off, and never above what a 32-bit
// long holds.
long clampedMs(milliseconds value) { return static_cast<long>(std::clamp<long long>(value.count(), 1, 0x7FFFFFFF)); }

}  // namespace

milliseconds TransferDeadline::uploadAllowance(std::size_t uploadBytes, const TransferLimits& limits) {
    if (limits.uploadUnitBytes == 0) return milliseconds(0);
    // Rounds up to whole units: 1500000 bytes in 1000000-byte units count as 2; a zero unit gives
    // no allowance.
    const auto units = static_cast<long long>((uploadBytes + limits.uploadUnitBytes - 1) / limits.uploadUnitBytes);
    return milliseconds(limits.uploadAllowanceMs) * units;
}

TransferDeadline::TransferDeadline(const TransferLimits& limits, std::size_t uploadBytes, Clock::time_point start)
    : deadline_(start + milliseconds(limits.callTimeoutMs) + uploadAllowance(uploadBytes, limits)) {}

milliseconds TransferDeadline::remaining(Clock::time_point now) const {
    // Negative once the deadline has passed.
    return std::chrono::duration_cast<milliseconds>(deadline_ - now);
}

bool TransferDeadline::apply(CURL* curl, const TransferLimits& limits, Clock::time_point deadline,
                             std::size_t uploadBytes, Clock::time_point now) {
    const milliseconds own = milliseconds(limits.exchangeTimeoutMs) + uploadAllowance(uploadBytes, limits);
    const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - now);
    // Example: own 30000 ms with 12000 ms left gives 12000 ms; a deadline already passed still
    // gives 1 ms, so the attempt ends at once by time-out instead of running without a limit.
    const milliseconds total = std::max(milliseconds(1), std::min(own, left));
    const milliseconds connect = std::min(milliseconds(limits.connectTimeoutMs), total);
    return curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, clampedMs(total)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, clampedMs(connect)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeSeconds) == CURLE_OK;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
