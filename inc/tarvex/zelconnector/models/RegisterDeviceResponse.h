/*
 * Declares the JSON model of a device-registration answer: the token fields of an OAuth 2.0 style
 * response, each with its own presence flag, read and written through the JsonBody overrides and
 * the static fromJson. The nested scope is an OfflineAccessScope, and tokenType is a TokenType,
 * whose only enumerator is Bearer.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_REGISTERDEVICERESPONSE_H
#define TARVEX_ZELCONNECTOR_MODELS_REGISTERDEVICERESPONSE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/OfflineAccessScope.h"
#include "tarvex/zelconnector/models/TokenType.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The device-authentication service's answer to a device registration.
class RegisterDeviceResponse : public http::body::JsonBody {
public:
    RegisterDeviceResponse();
    // No parameter covers scope or refreshExpiresIn.
    RegisterDeviceResponse(std::string token, int expires, TokenType type, std::string client, std::string refresh);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    static RegisterDeviceResponse* fromJson(tarvex::tools::JsonFile& builder);

    // Seven flags, one for each field below, in the same order.
    bool accessTokenIsSet;
    bool expiresInIsSet;
    bool tokenTypeIsSet;
    bool clientIdIsSet;
    bool refreshTokenIsSet;
    bool scopeIsSet;
    bool refreshExpiresInIsSet;
    std::string accessToken;
    int expiresIn;  // seconds
    TokenType tokenType;
    std::string clientId;
    std::string refreshToken;
    OfflineAccessScope scope;
    int refreshExpiresIn;  // seconds
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
