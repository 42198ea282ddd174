/*
 * Carries the reply to a token request: access token, lifetime, token type and a nested scope,
 * each with an IsSet flag, under snake_case keys. Records come from fromJson or from the value
 * constructor, and toJson writes the four keys back in the order initFromJson reads them.
 */
#include "tarvex/zelconnector/models/GetTokenResponse.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

GetTokenResponse::GetTokenResponse()
    : accessTokenIsSet(false),
      expiresInIsSet(false),
      tokenTypeIsSet(false),
      scopeIsSet(false),
      expiresIn(0),
      tokenType(Bearer) {}

// Delegates to the default constructor for the starting values, then marks the three supplied
// members given; scope stays unset.
GetTokenResponse::GetTokenResponse(std::string token, int expires, TokenType type) : GetTokenResponse() {
    accessToken = std::move(token);
    expiresIn = expires;
    tokenType = type;
    accessTokenIsSet = expiresInIsSet = tokenTypeIsSet = true;
}

void GetTokenResponse::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::readInt(builder, "expires_in", expiresIn, expiresInIsSet);
    fields::readTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
    fields::readObject(builder, "scope", scope, scopeIsSet);
}

void GetTokenResponse::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::writeInt(builder, "expires_in", expiresIn, expiresInIsSet);
    fields::writeTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
    fields::writeObject(builder, "scope", scope, scopeIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if initFromJson throws.
GetTokenResponse* GetTokenResponse::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<GetTokenResponse> record(new GetTokenResponse());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
