/*
 * Models the device-authentication service's reply to a token refresh: an access token, its
 * lifetime in seconds, its type and an offline-access scope, each paired with an IsSet flag;
 * unlike GetTokenResource, its fields put the token type before the scope.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_GETTOKENRESPONSE_H
#define TARVEX_ZELCONNECTOR_MODELS_GETTOKENRESPONSE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/OfflineAccessScope.h"
#include "tarvex/zelconnector/models/TokenType.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The device-authentication service's answer to a token refresh.
class GetTokenResponse : public http::body::JsonBody {
public:
    GetTokenResponse();
    // Takes the token, its lifetime in seconds and its type; the constructor has no parameter for
    // the scope.
    GetTokenResponse(std::string token, int expires, TokenType type);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    static GetTokenResponse* fromJson(tarvex::tools::JsonFile& builder);

    bool accessTokenIsSet;
    bool expiresInIsSet;
    bool tokenTypeIsSet;
    bool scopeIsSet;
    std::string accessToken;
    int expiresIn;  // seconds
    TokenType tokenType;
    OfflineAccessScope scope;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
