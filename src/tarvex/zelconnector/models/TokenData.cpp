/*
 * Stores an access token, its absolute expiry in wall-clock milliseconds, a refresh token and a
 * client id, each with an IsSet flag, and serialises them under camelCase keys. isExpired compares
 * the stored expiry with getCurrentTimeMillis. It also treats an over-long remaining lifetime, or
 * an access token that fails TokenCharacters::validStored, as expired. expiryTimeMs turns a
 * lifetime in seconds into such an expiry, clamped to MAX_LIFETIME_SECONDS. Reading a record hands
 * its three strings to SecretRegistry::add.
 */
#include "tarvex/zelconnector/models/TokenData.h"

#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/credentials/TokenCharacters.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/models/JsonFields.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

TokenData::TokenData()
    : accessTokenIsSet(false),
      expiryTimeMillisIsSet(false),
      refreshTokenIsSet(false),
      clientIdIsSet(false),
      expiryTimeMillis(0) {}

// Inside the initializer list each name in parentheses is the parameter, which shadows the member
// of the same name.
TokenData::TokenData(std::string accessToken, long long expiryTimeMillis, std::string refreshToken,
                     std::string clientId)
    : accessTokenIsSet(true),
      expiryTimeMillisIsSet(true),
      refreshTokenIsSet(true),
      clientIdIsSet(true),
      accessToken(std::move(accessToken)),
      expiryTimeMillis(expiryTimeMillis),
      refreshToken(std::move(refreshToken)),
      clientId(std::move(clientId)) {}

bool TokenData::isExpired() const {
    const long long now = getCurrentTimeMillis();
    // Modular difference: an expiry read from a damaged file may be any
    // 64-bit value, and a signed subtraction could overflow.
    const long long remaining = static_cast<long long>(static_cast<unsigned long long>(expiryTimeMillis) -
                                                       static_cast<unsigned long long>(now));
    ZEL_LOG(ZEL_LOG_TRACE, "isExpired %lld - current = %lld", expiryTimeMillis, remaining);
    // Stored by an earlier version or damaged: refreshed rather than sent.
    if (remaining > MAX_LIFETIME_SECONDS * SECONDS_IN_MILLIS || !TokenCharacters::validStored(accessToken)) return true;
    // Example: with now at 1,000,000 ms and expiry at 999,000, remaining is -1,000 as a signed
    // value, under the cap, so this comparison decides and reports expired; an expiry within the
    // threshold of now also counts as expired.
    return expiryTimeMillis <= now + EXPIRY_TIME_THRESHOLD_SECONDS * SECONDS_IN_MILLIS;
}

long long TokenData::getCurrentTimeMillis() {
    struct timespec now {};
    // CLOCK_REALTIME follows the wall clock, so the stored expiry stays comparable across restarts
    // but shifts if the system clock is set.
    clock_gettime(CLOCK_REALTIME, &now);
    // Example: tv_sec 5 and tv_nsec 250,000,000 give 5,000 + 250 = 5,250 ms; the sub-millisecond
    // part is truncated, not rounded.
    const long long result = static_cast<long long>(now.tv_sec) * 1000 + static_cast<long long>(now.tv_nsec) / 1000000;
    ZEL_LOG(ZEL_LOG_TRACE, "getCurrentTimeMillis %ld * 1000 + %ld / 1000000 = %lld", static_cast<long>(now.tv_sec),
            static_cast<long>(now.tv_nsec), result);
    return result;
}

long long TokenData::expiryTimeMs(long long expiresIn) {
    // Clamping to MAX_LIFETIME_SECONDS keeps a fresh expiry's remaining time at or under the cap
    // that isExpired checks; for example, expiresIn -5 becomes 0 and the expiry is the current
    // time.
    const long long d = std::min(std::max(expiresIn, 0LL), MAX_LIFETIME_SECONDS) * SECONDS_IN_MILLIS;
    const long long result = d + getCurrentTimeMillis();
    ZEL_LOG(ZEL_LOG_TRACE, "expireTimeMs current + %lld = %lld", d, result);
    return result;
}

void TokenData::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "accessToken", accessToken, accessTokenIsSet);
    fields::readLongLong(builder, "expiryTimeMillis", expiryTimeMillis, expiryTimeMillisIsSet);
    fields::readString(builder, "refreshToken", refreshToken, refreshTokenIsSet);
    fields::readString(builder, "clientId", clientId, clientIdIsSet);
    // Registration runs after all four reads, so it sees the values the fields hold at that point.
    SecretRegistry::add(accessToken);
    SecretRegistry::add(refreshToken);
    SecretRegistry::add(clientId);
}

void TokenData::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "accessToken", accessToken, accessTokenIsSet);
    fields::writeLongLong(builder, "expiryTimeMillis", expiryTimeMillis, expiryTimeMillisIsSet);
    fields::writeString(builder, "refreshToken", refreshToken, refreshTokenIsSet);
    fields::writeString(builder, "clientId", clientId, clientIdIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if initFromJson throws.
TokenData* TokenData::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<TokenData> record(new TokenData());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
