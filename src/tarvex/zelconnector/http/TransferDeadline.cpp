/*
 * Computes time limits for HTTP transfers and writes them onto libcurl handles. Limits come from a
 * process-wide override set by setCurrent, or else from a comma-separated name=value list in an
 * environment variable layered over default Limits. A TransferDeadline fixes an overall deadline
 * at construction, the call limit plus an upload allowance, which addUpload can extend. Each
 * exchange then gets the smaller of its own limit and the time left before that deadline.
 */
#include "tarvex/zelconnector/http/TransferDeadline.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace tarvex {
namespace zelconnector {
namespace http {

using std::chrono::milliseconds;

namespace {

// Function-local statics are built on first use, so the lock and override exist even when reached
// during other static initialization.
std::mutex& overrideLock() {
    static std::mutex lock;
    return lock;
}

std::optional<TransferDeadline::Limits>& overridden() {
    static std::optional<TransferDeadline::Limits> limits;
    return limits;
}

// Only 1 to 12 decimal digits pass, so stoll cannot throw or overflow; "0" is rejected by the
// final check.
bool positiveNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return value > 0;
}

// Unknown names are ignored, and a repeated name ends with its last value because parse applies
// entries in order.
void applyEntry(const std::string& name, long long value, TransferDeadline::Limits& limits) {
    if (name == "connectMs") limits.connect = milliseconds(value);
    if (name == "lowSpeedBytes") limits.lowSpeedBytesPerSecond = static_cast<long>(value);
    if (name == "lowSpeedTimeS") limits.lowSpeedTime = std::chrono::seconds(value);
    if (name == "exchangeMs") limits.exchange = milliseconds(value);
    if (name == "callMs") limits.call = milliseconds(value);
    if (name == "uploadAllowanceMs") limits.uploadAllowance = milliseconds(value);
    if (name == "uploadUnitBytes") limits.uploadUnitBytes = static_cast<std::size_t>(value);
}

// Clamped to 1..2147483647 so an expired deadline never yields 0, which libcurl treats as no
// timeout, and large values fit a 32-bit long.
long clampedMs(milliseconds value) { return static_cast<long>(std::clamp<long long>(value.count(), 1, 0x7FFFFFFF)); }

}  // namespace

TransferDeadline::Limits TransferDeadline::current() {
    {
        std::lock_guard<std::mutex> guard(overrideLock());
        // The override wins over the environment; the lock is released before getenv.
        if (overridden()) return *overridden();
    }
    const char* text = std::getenv(ENVIRONMENT_VARIABLE);
    return text == nullptr ? Limits() : parse(text, Limits());
}

void TransferDeadline::setCurrent(const Limits& limits) {
    std::lock_guard<std::mutex> guard(overrideLock());
    overridden() = limits;
}

void TransferDeadline::resetCurrent() {
    std::lock_guard<std::mutex> guard(overrideLock());
    overridden().reset();
}

TransferDeadline::Limits TransferDeadline::parse(const std::string& text, Limits base) {
    size_t start = 0;
    // Using <= visits the empty entry after a trailing comma; "callMs=5000,connectMs=0" sets call
    // to 5000 ms and leaves connect at its base, since 0 is not positive.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t equals = entry.find('=');
        long long value = 0;
        // Entries without '=' or with a bad number are skipped silently.
        if (equals != std::string::npos && positiveNumber(entry.substr(equals + 1), value)) {
            applyEntry(entry.substr(0, equals), value, base);
        }
        start = end + 1;
    }
    return base;
}

milliseconds TransferDeadline::uploadAllowance(std::size_t uploadBytes, const Limits& limits) {
    // A zero unit size gives no allowance instead of dividing by zero.
    if (limits.uploadUnitBytes == 0) return milliseconds(0);
    // Rounds up to whole units: 2500 bytes with 1000-byte units gives 3 units, and 0 bytes gives
    // none.
    const auto units = static_cast<long long>((uploadBytes + limits.uploadUnitBytes - 1) / limits.uploadUnitBytes);
    return limits.uploadAllowance * units;
}

TransferDeadline::TransferDeadline(std::size_t uploadBytes) : TransferDeadline(current(), uploadBytes, Clock::now()) {}

TransferDeadline::TransferDeadline(const Limits& limits, std::size_t uploadBytes, Clock::time_point start)
    : limits_(limits), deadline_(start + limits.call + uploadAllowance(uploadBytes, limits)) {}

void TransferDeadline::addUpload(std::size_t uploadBytes) { deadline_ += uploadAllowance(uploadBytes, limits_); }

milliseconds TransferDeadline::remaining(Clock::time_point now) const {
    // Negative once the deadline has passed.
    return std::chrono::duration_cast<milliseconds>(deadline_ - now);
}

milliseconds TransferDeadline::exchangeLimit(std::size_t uploadBytes, Clock::time_point now) const {
    const milliseconds own = limits_.exchange + uploadAllowance(uploadBytes, limits_);
    // Exchange 10000 ms with 2000 ms remaining gives 2000 ms; past the deadline it gives 1 ms.
    return std::max(milliseconds(1), std::min(own, remaining(now)));
}

bool TransferDeadline::apply(CURL* curl, std::size_t uploadBytes, Clock::time_point now) const {
    const milliseconds total = exchangeLimit(uploadBytes, now);
    // The connect timeout never exceeds the whole exchange timeout.
    const milliseconds connect = std::min(limits_.connect, total);
    // Evaluation stops at the first option libcurl rejects, leaving later options unset.
    return curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, clampedMs(total)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, clampedMs(connect)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.lowSpeedTime.count())) == CURLE_OK;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
