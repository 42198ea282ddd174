#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSFERDEADLINE_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSFERDEADLINE_H

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// The time limits of the transport, in one place, and the deadline of one
// exported call.
//
// Every exchange ends within `exchange` (plus the upload allowance of what it
// sends), besides the connect limit and the stall rule; every exported call
// (its token exchanges, its service exchange and their retries together)
// ends within `call` plus the allowance of the files it uploads. The
// allowance is `uploadAllowance` per started `uploadUnitBytes` (1 s per
// 4 KiB: a slow mobile link).
//
// The limits in force are the defaults below, changed by the environment
// variable ZEL_TRANSFER_LIMITS ("exchangeMs=2000,callMs=5000", see parse()),
// or those a test sets with setCurrent().
class TransferDeadline {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds connect{30000};         // TCP and TLS set-up
        long lowSpeedBytesPerSecond = 1;                  // an exchange slower than this ...
        std::chrono::seconds lowSpeedTime{60};            // ... for this long is aborted
        std::chrono::milliseconds exchange{120000};       // total time of one exchange
        std::chrono::milliseconds call{300000};           // total time of one exported call
        std::chrono::milliseconds uploadAllowance{1000};  // added per unit of upload ...
        std::size_t uploadUnitBytes = 4096;               // ... of this many bytes
    };

    static constexpr const char* ENVIRONMENT_VARIABLE = "ZEL_TRANSFER_LIMITS";

    // The limits in force.
    static Limits current();
    // Replaces the limits in force for the whole process (tests); resetCurrent()
    // goes back to the defaults and the environment.
    static void setCurrent(const Limits& limits);
    static void resetCurrent();
    // `base` changed by "name=value" entries separated by commas: connectMs,
    // lowSpeedBytes, lowSpeedTimeS, exchangeMs, callMs, uploadAllowanceMs,
    // uploadUnitBytes. Entries that are unknown or not a positive number are
    // skipped.
    static Limits parse(const std::string& text, Limits base);
    static std::chrono::milliseconds uploadAllowance(std::size_t uploadBytes, const Limits& limits);

    // The deadline of a call that starts now with the limits in force.
    explicit TransferDeadline(std::size_t uploadBytes = 0);
    TransferDeadline(const Limits& limits, std::size_t uploadBytes, Clock::time_point start);

    const Limits& limits() const { return limits_; }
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

private:
    Limits limits_;
    Clock::time_point deadline_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
