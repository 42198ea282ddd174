/*
 * Lists merchants and obtains or refreshes a device's tokens through deviceApi_. A failed merchant
 * listing is rethrown as a RecordFailure carrying a JSON error record, and the record's kind is
 * chosen from the HTTP response class. Before any token is returned, acceptTokens registers each
 * token and the client id as secrets and rejects any token with characters a bearer header cannot
 * carry.
 */
#include "tarvex/zelconnector/OpenApiDeviceAuthentication.h"

#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/credentials/TokenCharacters.h"
#include "tarvex/zelconnector/exception/ClientException.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/exception/ServerException.h"
#include "tarvex/zelconnector/http/ExchangeFailure.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace tarvex {
namespace zelconnector {

using http::response::ResponseType;

namespace {

// A single request from the first merchant; no further page is fetched.
constexpr int MERCHANTS_OFFSET = 0;
constexpr int MERCHANTS_LIMIT = 100;
constexpr int EXCEPTION_CODE = 15;  // EC_EXCEPTION

// The error record for a failed merchant request, as JSON text.
std::string merchantErrorRecord(const std::runtime_error& e) {
    const char* const envelope = e.what();
    // Only an ExchangeFailure has a response class; any other runtime_error is handled as a
    // connection error.
    const auto* exchange = dynamic_cast<const http::ExchangeFailure*>(&e);
    switch (exchange != nullptr ? exchange->responseClass() : ResponseType::ConnectError) {
        case ResponseType::ClientError:
            return exception::ClientException(envelope).toStdString();
        case ResponseType::ServerError:
            return exception::ServerException(envelope).toStdString();
        // Connection errors and any other response class all give the generic record.
        default:
            return exception::Exception(envelope, EXCEPTION_CODE).toStdString();
    }
}

// The token service's credentials are hidden in every record from now on;
// tokens that are not bearer token text never reach a request header.
void acceptTokens(const std::string& accessToken, const std::string& refreshToken, const std::string& clientId) {
    // The values are registered before they are checked, so even a rejected token stays masked in
    // records.
    SecretRegistry::add(accessToken);
    SecretRegistry::add(refreshToken);
    SecretRegistry::add(clientId);
    if (!TokenCharacters::valid(accessToken) || !TokenCharacters::valid(refreshToken)) {
        throw std::runtime_error("The token service's reply holds a token with characters a bearer token cannot have");
    }
}

}  // namespace

OpenApiDeviceAuthentication::OpenApiDeviceAuthentication(const std::string& baseUrl)
    : OpenApiDeviceAuthentication(baseUrl, nullptr) {}

OpenApiDeviceAuthentication::OpenApiDeviceAuthentication(const std::string& baseUrl, std::shared_ptr<CallContext> call)
    : deviceApi_(baseUrl, std::move(call)) {}

std::vector<models::MerchantResourceRead> OpenApiDeviceAuthentication::getMerchantsList() {
    // Only std::runtime_error is turned into a record; other exceptions pass through unchanged.
    try {
        return deviceApi_.getMerchantsV1(MERCHANTS_OFFSET, MERCHANTS_LIMIT).data;
    } catch (const std::runtime_error& e) {
        throw RecordFailure(merchantErrorRecord(e));
    }
}

models::TokenData OpenApiDeviceAuthentication::registerDevice(const std::string& merchantId) {
    // The unique_ptr frees the reply even when acceptTokens throws.
    std::unique_ptr<models::RegisterDeviceResponse> reply(deviceApi_.createDeviceRegistrationV1(merchantId));
    acceptTokens(reply->accessToken, reply->refreshToken, reply->clientId);
    // The expiry is derived from the reply's relative expiresIn.
    return models::TokenData(reply->accessToken, models::TokenData::expiryTimeMs(reply->expiresIn), reply->refreshToken,
                             reply->clientId);
}

models::TokenData OpenApiDeviceAuthentication::refreshAccessToken(const std::string& merchantId,
                                                                  const std::string& refreshToken,
                                                                  const std::string& clientId) {
    // A refresh-token grant with offline access; the reply supplies only a new access token.
    std::unique_ptr<models::GetTokenResponse> reply(
        deviceApi_.createMerchantTokenV1(merchantId, clientId, "refresh_token", refreshToken, "offline_access"));
    // The caller's refresh token and client id are kept and registered again with the new access
    // token.
    acceptTokens(reply->accessToken, refreshToken, clientId);
    return models::TokenData(reply->accessToken, models::TokenData::expiryTimeMs(reply->expiresIn), refreshToken,
                             clientId);
}

}  // namespace zelconnector
}  // namespace tarvex
