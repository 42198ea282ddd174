/*
 * Detects a device clock set earlier than the library's build time and logs this at most once per
 * process. It also turns OpenSSL's not-yet-valid and expired verification results into a log line
 * that points at the clock. The build time comes from ZEL_BUILD_TIME, which the build must define.
 */
#include "tarvex/zelconnector/logging/DeviceClock.h"

#include "tarvex/zelconnector/logging/Logging.h"

#include <openssl/x509_vfy.h>

#include <atomic>

#ifndef ZEL_BUILD_TIME
#  error "ZEL_BUILD_TIME (seconds since the epoch) is set by the build"
#endif

namespace tarvex {
namespace zelconnector {

const std::time_t DeviceClock::BUILD_TIME = ZEL_BUILD_TIME;

namespace {

std::atomic<bool> reported{false};

// "2026-12-13 09:30:00 UTC"
void utcText(std::time_t time, char (&text)[32]) {
    struct tm parts {};
    // If conversion or formatting fails, the text is left empty, so the log shows an empty time
    // rather than uninitialised bytes.
    if (gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
        text[0] = '\0';
    }
}

}  // namespace

void DeviceClock::check() {
    const std::time_t now = std::time(nullptr);
    // exchange(true) lets only the first call that finds the clock early write the log; later
    // calls from any thread return. A clock that reads later than the build time never sets the
    // flag.
    if (!beforeBuild(now) || reported.exchange(true)) return;
    char clock[32];
    char build[32];
    utcText(now, clock);
    utcText(BUILD_TIME, build);
    ZEL_LOG(ZEL_LOG_ERROR,
            "The device clock (%s) is earlier than the library's build date (%s): it is wrong, and token expiries "
            "and certificates are judged wrongly until it is set",
            clock, build);
}

bool DeviceClock::explainCertificateFailure(long verifyResult) {
    const char* state = nullptr;
    if (verifyResult == X509_V_ERR_CERT_NOT_YET_VALID || verifyResult == X509_V_ERR_CRL_NOT_YET_VALID) {
        state = "not yet valid";
    } else if (verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || verifyResult == X509_V_ERR_CRL_HAS_EXPIRED) {
        state = "expired";
    }
    // False tells the caller nothing was logged, leaving other verification results for it to
    // report.
    if (state == nullptr) return false;
    char clock[32];
    utcText(std::time(nullptr), clock);
    ZEL_LOG(ZEL_LOG_ERROR,
            "TLS handshake failed: a certificate is %s by the device clock (%s); the device clock is the likely cause",
            state, clock);
    return true;
}

}  // namespace zelconnector
}  // namespace tarvex
