/*
 * Hands out access tokens per merchant. A token is read from the token storage and, when none is
 * usable, obtained by a refresh or a device registration and then stored. A MerchantExchange keeps
 * one exchange per merchant at a time, first among this process's threads and then across
 * processes through the file lock. Once inside, the code reads the storage a second time, so a
 * caller that waited takes the token the holder stored. The overloads taking a CallContext run on
 * a copy bound to that call, and every failure is masked, logged and rethrown as a ServiceFailure.
 */
#include "tarvex/zelconnector/TokenManager.h"

#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/credentials/MerchantGate.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationException.h"
#include "tarvex/zelconnector/http/ExchangeFailure.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/SecretMask.h"
#include "tarvex/zelconnector/logging/ServiceErrorLog.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvex {
namespace zelconnector {

using http::response::ResponseType;
using models::TokenData;

namespace {

const char* const MISSING_TOKEN = "Authorization header is missing";

// Returns a non-empty token unchanged; an empty one, such as a stored entry without an access
// token, is logged and thrown as a RecordFailure.
const std::string& present(const std::string& token) {
    if (token.empty()) {
        ZEL_LOG(ZEL_LOG_ERROR, "%s", MISSING_TOKEN);
        throw RecordFailure(exception::DeviceAuthenticationException(MISSING_TOKEN));
    }
    return token;
}

// Waits within the process without polling; the file lock then excludes
// the other processes. Both waits end at the call's deadline.
class MerchantExchange {
public:
    // Members are built in declaration order: the in-process gate is entered first, and only after
    // that does enter() take the file lock.
    MerchantExchange(const std::string& tokenFile, const std::string& merchantId,
                     std::chrono::steady_clock::time_point deadline)
        : inProcess_(tokenFile + '\n' + merchantId, deadline),
          acrossProcesses_(enter(tokenFile, merchantId, deadline)) {
        acrossProcesses_->requireUnlessUnusable();
    }

private:
    std::unique_ptr<TokenFileLock> enter(const std::string& tokenFile, const std::string& merchantId,
                                         std::chrono::steady_clock::time_point deadline) const {
        // A gate that was not entered by the deadline is reported as the file lock's own Timeout,
        // so a thread that timed out never touches the file.
        if (!inProcess_.entered()) throw TokenFileLock::Timeout(tokenFile + TokenFileLock::SUFFIX);
        return std::make_unique<TokenFileLock>(tokenFile, merchantId, deadline);
    }

    const MerchantGate inProcess_;
    const std::unique_ptr<TokenFileLock> acrossProcesses_;
};

// The outcome with `mask` applied to the texts an answer may quote secrets in.
template <typename Mask>
http::ExchangeOutcome maskedOutcome(http::ExchangeOutcome outcome, Mask&& mask) {
    // The outcome is taken by value, so only this copy has its body and every header value masked.
    outcome.body = mask(outcome.body);
    for (auto& header : outcome.headers) header.second = mask(header.second);
    return outcome;
}

}  // namespace

TokenManager::TokenManager(const std::string& path, const std::string& authBase)
    : tokenStorage_(path), authBase_(authBase), call_(), deviceAuthentication_(authBase) {}

// Returns a copy with the call and an authentication client rebuilt for it; this manager stays
// unbound. The const overloads below build one such copy per call.
TokenManager TokenManager::boundTo(const std::shared_ptr<CallContext>& call) const {
    TokenManager forCall(*this);
    forCall.call_ = call;
    forCall.deviceAuthentication_ = OpenApiDeviceAuthentication(authBase_, call);
    return forCall;
}

std::string TokenManager::getAccessToken(const std::string& merchantId,
                                         const std::shared_ptr<CallContext>& call) const {
    return boundTo(call).getAccessToken(merchantId);
}

std::string TokenManager::renewAccessToken(const std::string& merchantId, const std::string& refusedToken,
                                           const std::shared_ptr<CallContext>& call) const {
    return boundTo(call).renewAccessToken(merchantId, refusedToken);
}

// When no call is bound, the deadline is now plus the default call timeout of the transfer limits.
std::chrono::steady_clock::time_point TokenManager::deadline() const {
    if (call_) return call_->deadline();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(http::TransferLimits().callTimeoutMs);
}

std::string TokenManager::getAccessToken(const std::string& merchantId) {
    std::string token;
    TokenData stored;
    bool fileExists = false;
    // This first look takes no lock at all, so a usable stored token comes back at once.
    if (!usableStoredToken(merchantId, stored, fileExists, token)) {
        // One refresh or registration per merchant at a time, among the
        // threads of this process and the processes sharing the file; a
        // call that waited finds the token the other one stored. Calls for
        // other merchants are not held up.
        const MerchantExchange exchange(tokenStorage_.filePath(), merchantId, deadline());
        // Second look after the exchange is entered: another holder may have stored a token
        // meanwhile.
        if (!usableStoredToken(merchantId, stored, fileExists, token)) {
            token = obtainToken(merchantId, stored, fileExists);
        }
    }
    return present(token);
}

std::string TokenManager::renewAccessToken(const std::string& merchantId, const std::string& refusedToken) {
    std::string token;
    {
        // A thread that waited here finds the token another one obtained for
        // the same refusal, and takes it without a second exchange.
        const MerchantExchange exchange(tokenStorage_.filePath(), merchantId, deadline());
        TokenData stored;
        bool fileExists = false;
        // A stored token equal to the refused one is not used again. A different one was stored by
        // another thread's renewal after the same refusal.
        if (!usableStoredToken(merchantId, stored, fileExists, token) || token == refusedToken) {
            token = obtainToken(merchantId, stored, fileExists);
        }
    }
    return present(token);
}

bool TokenManager::usableStoredToken(const std::string& merchantId, TokenData& stored, bool& fileExists,
                                     std::string& token) {
    fileExists = tokenStorage_.storedToken(merchantId, stored);
    if (!fileExists) return false;
    if (stored.isExpired()) return false;
    token = stored.accessToken;
    return true;
}

std::string TokenManager::obtainToken(const std::string& merchantId, const TokenData& stored, bool fileExists) {
    // Storage that could not be read goes straight to registration; otherwise a refresh with the
    // stored entry is tried first.
    if (!fileExists) {
        return registerDevice(merchantId);
    }
    try {
        return refreshAccessToken(merchantId, stored);
    } catch (const TokenFileLock::Timeout&) {
        throw;  // refreshed but not stored: a registration would not be stored either
    } catch (const std::runtime_error&) {
        // Any other runtime_error from the refresh falls back to a fresh registration.
        return registerDevice(merchantId);
    }
}

std::string TokenManager::registerDevice(const std::string& merchantId) {
    TokenData data;
    try {
        data = deviceAuthentication_.registerDevice(merchantId);
    } catch (const std::runtime_error& e) {
        // catchError always throws, so the store below runs only after a successful registration.
        catchError(e);
    }
    tokenStorage_.storeToken(merchantId, data, deadline());
    return data.accessToken;
}

std::string TokenManager::refreshAccessToken(const std::string& merchantId, TokenData storedToken) {
    TokenData data;
    try {
        data = deviceAuthentication_.refreshAccessToken(merchantId, storedToken.refreshToken, storedToken.clientId);
    } catch (const std::runtime_error& e) {
        // A rejection may quote what was sent, in any form: hide our own tokens first.
        const std::vector<std::string> sent{storedToken.refreshToken, storedToken.accessToken};
        // The values that were sent are masked first. catchError then masks by key name as well,
        // so the message and the outcome pass both masks.
        catchError(http::ExchangeFailure(SecretMask::maskValues(e.what(), sent),
                                         maskedOutcome(ServiceFailure::outcomeOf(e), [&](const std::string& text) {
                                             return SecretMask::maskValues(text, sent);
                                         })));
    }
    tokenStorage_.storeToken(merchantId, data, deadline());
    return data.accessToken;
}

void TokenManager::catchError(const std::runtime_error& e) {
    const std::string envelope = SecretMask::mask(e.what());
    ServiceErrorLog::write("Error obtaining access token:", envelope);
    exception::DeviceAuthenticationException record;
    http::ExchangeOutcome outcome =
        maskedOutcome(ServiceFailure::outcomeOf(e), [](const std::string& text) { return SecretMask::mask(text); });
    // Only a client or server error answer puts the masked envelope into the record's message; for
    // any other class the record keeps its default text.
    if (outcome.responseClass == ResponseType::ClientError || outcome.responseClass == ResponseType::ServerError) {
        record.setStdMessage(envelope);
    }
    throw ServiceFailure(record.toStdString(), envelope, std::move(outcome));
}

}  // namespace zelconnector
}  // namespace tarvex
