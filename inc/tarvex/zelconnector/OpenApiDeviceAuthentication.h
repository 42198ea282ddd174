#ifndef TARVEX_ZELCONNECTOR_OPENAPIDEVICEAUTHENTICATION_H
#define TARVEX_ZELCONNECTOR_OPENAPIDEVICEAUTHENTICATION_H

#include "tarvex/zelconnector/DeviceApi.h"
#include "tarvex/zelconnector/models/MerchantResourceRead.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <memory>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// Facade over the device-authentication service for the token manager and the
// merchant listing: replies become token records and a merchant list.
class OpenApiDeviceAuthentication {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit OpenApiDeviceAuthentication(const std::string& baseUrl);
    // Exchanges run under `call`.
    OpenApiDeviceAuthentication(const std::string& baseUrl, std::shared_ptr<CallContext> call);

    // The first 100 merchants of the terminal, in the service's order. A failed
    // exchange is thrown as std::runtime_error carrying the JSON of a
    // "ClientException", "ServerException" or code-15 "Exception" record.
    std::vector<models::MerchantResourceRead> getMerchantsList();

    // Both let the API client's std::runtime_error (the response envelope) pass.
    models::TokenData registerDevice(const std::string& merchantId);
    // The new record keeps `refreshToken` and `clientId`; the reply supplies
    // only the access token and its lifetime.
    models::TokenData refreshAccessToken(const std::string& merchantId, const std::string& refreshToken,
                                         const std::string& clientId);

private:
    DeviceApi deviceApi_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
