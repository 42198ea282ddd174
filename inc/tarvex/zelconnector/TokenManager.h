#ifndef TARVEX_ZELCONNECTOR_TOKENMANAGER_H
#define TARVEX_ZELCONNECTOR_TOKENMANAGER_H

#include "tarvex/zelconnector/OpenApiDeviceAuthentication.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// Hands out a valid access token per merchant: the stored one while it has more
// than 30 seconds left, else a refreshed one, else one from a new registration.
// Nothing but the last read of the token file is kept in memory: the file is
// looked at on every request and read again whenever it changed. Copies
// are independent but for that last read, which they share (it is safe to
// share), the file name and the service's base URL.
// Safe to use from several threads: a merchant's refresh or registration
// runs once at a time (see TokenFileLock), other merchants go on meanwhile.
//
// Every failure leaves as a RecordFailure whose what() is the JSON of a
// "DeviceAuthenticationException" record (code 4); a failed token exchange
// as a ServiceFailure, which also tells the exchange's status. Two leave as
// an "Exception" record (code 15) instead: a lock not free within the call's
// time, and a token folder or file that may not be used. Credentials never
// appear in the log, in that record or in those fields.
class TokenManager {
public:
    TokenManager(const std::string& path, const std::string& authBase);

    // The written design's form: token exchanges run as the API client's
    // written-interface requests (see ApiClient).
    std::string getAccessToken(const std::string& merchantId);
    // The form of an exported call: the token exchanges run under `call`, and
    // waits for another call's exchange of the merchant can be bounded by its
    // deadline. Works on a copy bound to the call; this manager is unchanged.
    std::string getAccessToken(const std::string& merchantId, const std::shared_ptr<CallContext>& call) const;
    // A new access token in place of `refusedToken`, which a service refused
    // (401) although it had not expired: the stored token when another call
    // has already replaced the refused one, else a refreshed one, else one
    // from a new registration. Fails as getAccessToken does.
    std::string renewAccessToken(const std::string& merchantId, const std::string& refusedToken);
    // The same under `call`, as getAccessToken(merchantId, call).
    std::string renewAccessToken(const std::string& merchantId, const std::string& refusedToken,
                                 const std::shared_ptr<CallContext>& call) const;
    std::string registerDevice(const std::string& merchantId);
    std::string refreshAccessToken(const std::string& merchantId, models::TokenData storedToken);
    [[noreturn]] void catchError(const std::runtime_error& e);

private:
    // A copy whose exchanges run under `call`.
    TokenManager boundTo(const std::shared_ptr<CallContext>& call) const;
    // True when the file holds an unexpired token for the merchant (set in
    // `token`, which may be empty); `stored` is what the file holds for it.
    bool usableStoredToken(const std::string& merchantId, models::TokenData& stored, bool& fileExists,
                           std::string& token);
    // A refresh with the stored record, else a registration; a registration
    // at once when there is no token file.
    std::string obtainToken(const std::string& merchantId, const models::TokenData& stored, bool fileExists);

    // The bound call's deadline; outside one, the default limits from now:
    // every wait for a lock ends there.
    std::chrono::steady_clock::time_point deadline() const;

    TokenStorage tokenStorage_;
    std::string authBase_;
    // The call the exchanges run under; null for the written design's form.
    std::shared_ptr<CallContext> call_;
    OpenApiDeviceAuthentication deviceAuthentication_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
