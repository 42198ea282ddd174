#ifndef TARVEX_ZELCONNECTOR_DEVICECLOCK_H
#define TARVEX_ZELCONNECTOR_DEVICECLOCK_H

#include <ctime>

namespace tarvex {
namespace zelconnector {

// Names the device clock when it is the likely cause of a failure. Terminals
// without a battery-backed clock start in 1970, or at their image's build
// date, until time sync sets them: token expiries, certificate validity and
// the creation journal's times are then all judged wrongly.
class DeviceClock {
public:
    // The time the library was built, in seconds since the Unix epoch.
    static const std::time_t BUILD_TIME;

    // Logs a level-3 record, once per process, the first time the wall clock
    // reads earlier than BUILD_TIME.
    static void check();
    // True when `now` is clearly wrong: earlier than the build time.
    static bool beforeBuild(std::time_t now) { return now < BUILD_TIME; }

    // After a TLS handshake failed on a certificate: logs a level-3 record
    // naming the device clock when OpenSSL's verification result
    // `verifyResult` says that a certificate is not yet valid or has expired.
    // True when it did.
    static bool explainCertificateFailure(long verifyResult);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
