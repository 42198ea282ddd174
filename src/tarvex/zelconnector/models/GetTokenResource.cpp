/*
 * Carries a token grant: an access token, its lifetime in expires_in, a nested scope object and a
 * token type, each with an IsSet flag, under snake_case JSON keys. initFromJson and toJson handle
 * the same four keys in the same order, and fromJson creates and fills a heap record owned by the
 * caller.
 */
#include "tarvex/zelconnector/models/GetTokenResource.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>

namespace tarvex {
namespace zelconnector {
namespace models {

// expiresIn starts at 0 and tokenType at Bearer, but their flags stay false, so these are defaults
// rather than values read.
GetTokenResource::GetTokenResource()
    : accessTokenIsSet(false),
      expiresInIsSet(false),
      scopeIsSet(false),
      tokenTypeIsSet(false),
      expiresIn(0),
      tokenType(Bearer) {}

void GetTokenResource::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::readInt(builder, "expires_in", expiresIn, expiresInIsSet);
    fields::readObject(builder, "scope", scope, scopeIsSet);
    // token_type goes through its own helper because it fills the TokenType member rather than a
    // plain string.
    fields::readTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
}

void GetTokenResource::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::writeInt(builder, "expires_in", expiresIn, expiresInIsSet);
    fields::writeObject(builder, "scope", scope, scopeIsSet);
    fields::writeTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
}

GetTokenResource* GetTokenResource::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<GetTokenResource> record(new GetTokenResource());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
