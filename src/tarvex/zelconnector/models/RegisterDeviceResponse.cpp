/*
 * Holds the reply to a device registration: access token, its lifetime, token type, client id,
 * refresh token, a nested scope and the refresh token's lifetime, each with an IsSet flag, under
 * snake_case keys. initFromJson and toJson walk the seven keys in one order. fromJson returns a
 * filled heap record that the caller owns.
 */
#include "tarvex/zelconnector/models/RegisterDeviceResponse.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

// Both lifetimes start at 0 and tokenType at Bearer, with every flag false.
RegisterDeviceResponse::RegisterDeviceResponse()
    : accessTokenIsSet(false),
      expiresInIsSet(false),
      tokenTypeIsSet(false),
      clientIdIsSet(false),
      refreshTokenIsSet(false),
      scopeIsSet(false),
      refreshExpiresInIsSet(false),
      expiresIn(0),
      tokenType(Bearer),
      refreshExpiresIn(0) {}

// Delegates for the starting values, then marks the five supplied members given; scope and
// refresh_expires_in stay marked unset until read or set later.
RegisterDeviceResponse::RegisterDeviceResponse(std::string token, int expires, TokenType type, std::string client,
                                               std::string refresh)
    : RegisterDeviceResponse() {
    accessToken = std::move(token);
    expiresIn = expires;
    tokenType = type;
    clientId = std::move(client);
    refreshToken = std::move(refresh);
    accessTokenIsSet = expiresInIsSet = tokenTypeIsSet = clientIdIsSet = refreshTokenIsSet = true;
}

void RegisterDeviceResponse::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::readInt(builder, "expires_in", expiresIn, expiresInIsSet);
    // token_type uses its own helper because it fills the TokenType member rather than a string.
    fields::readTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
    fields::readString(builder, "client_id", clientId, clientIdIsSet);
    fields::readString(builder, "refresh_token", refreshToken, refreshTokenIsSet);
    fields::readObject(builder, "scope", scope, scopeIsSet);
    // refresh_expires_in is read as an int like expires_in, but into its own member and flag.
    fields::readInt(builder, "refresh_expires_in", refreshExpiresIn, refreshExpiresInIsSet);
}

void RegisterDeviceResponse::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "access_token", accessToken, accessTokenIsSet);
    fields::writeInt(builder, "expires_in", expiresIn, expiresInIsSet);
    fields::writeTokenType(builder, "token_type", tokenType, tokenTypeIsSet);
    fields::writeString(builder, "client_id", clientId, clientIdIsSet);
    fields::writeString(builder, "refresh_token", refreshToken, refreshTokenIsSet);
    fields::writeObject(builder, "scope", scope, scopeIsSet);
    fields::writeInt(builder, "refresh_expires_in", refreshExpiresIn, refreshExpiresInIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if initFromJson throws.
RegisterDeviceResponse* RegisterDeviceResponse::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<RegisterDeviceResponse> record(new RegisterDeviceResponse());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
