#include "tarvex/zelconnector/TokenManager.h"

#include "tarvex/zelconnector/Logging.h"
#include "tarvex/zelconnector/SecretMask.h"
#include "tarvex/zelconnector/ServiceErrorLog.h"
#include "tarvex/zelconnector/TokenFileLock.h"
#include "tarvex/zelconnector/exception/DeviceAuthenticationException.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

namespace tarvex {
namespace zelconnector {

using http::response::ApiResponse;
using http::response::ResponseType;
using models::TokenData;

namespace {

const char* const MISSING_TOKEN = "Authorization header is missing";

}  // namespace

TokenManager::TokenManager(const std::string& path, const std::string& authBase)
    : tokenStorage_(path), deviceAuthentication_(authBase) {}

std::string TokenManager::getAccessToken(const std::string& merchantId) {
    // Processes sharing this application path read, refresh and store one at
    // a time: one that waited finds the token the other one just stored.
    const TokenFileLock lock(tokenStorage_.filePath());
    std::string token;
    if (!tokenStorage_.exist()) {
        token = registerDevice(merchantId);
    } else {
        TokenData stored = tokenStorage_.getToken(merchantId);
        if (stored.isExpired()) {
            try {
                token = refreshAccessToken(merchantId, stored);
            } catch (const std::runtime_error&) {
                token = registerDevice(merchantId);
            }
        } else {
            token = stored.accessToken;
        }
    }
    if (token.empty()) {
        ZEL_LOG(ZEL_LOG_ERROR, "%s", MISSING_TOKEN);
        throw std::runtime_error(exception::DeviceAuthenticationException(MISSING_TOKEN).toStdString());
    }
    return token;
}

std::string TokenManager::registerDevice(const std::string& merchantId) {
    TokenData data;
    try {
        data = deviceAuthentication_.registerDevice(merchantId);
    } catch (const std::runtime_error& e) {
        catchError(e);
    }
    tokenStorage_.storeToken(merchantId, data);
    return data.accessToken;
}

std::string TokenManager::refreshAccessToken(const std::string& merchantId, TokenData storedToken) {
    TokenData data;
    try {
        data = deviceAuthentication_.refreshAccessToken(merchantId, storedToken.refreshToken, storedToken.clientId);
    } catch (const std::runtime_error& e) {
        // A rejection may quote what was sent, in any form: hide our own tokens first.
        catchError(
            std::runtime_error(SecretMask::maskValues(e.what(), {storedToken.refreshToken, storedToken.accessToken})));
    }
    tokenStorage_.storeToken(merchantId, data);
    return data.accessToken;
}

void TokenManager::catchError(const std::runtime_error& e) {
    const std::string envelope = SecretMask::mask(e.what());
    ServiceErrorLog::write("Error obtaining access token:", envelope);
    exception::DeviceAuthenticationException record;
    const ResponseType type = ApiResponse(e.what()).code();
    if (type == ResponseType::ClientError || type == ResponseType::ServerError) {
        record.setStdMessage(envelope);
    }
    throw std::runtime_error(record.toStdString());
}

}  // namespace zelconnector
}  // namespace tarvex
