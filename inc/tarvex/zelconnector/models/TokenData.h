#ifndef TARVEX_ZELCONNECTOR_MODELS_TOKENDATA_H
#define TARVEX_ZELCONNECTOR_MODELS_TOKENDATA_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// One merchant's OAuth 2.0 tokens as kept in the token file, with the expiry
// arithmetic: a token with 30 seconds or less left counts as expired, and so
// does one whose expiry lies further ahead than a lifetime may reach or whose
// text is no bearer token. Tokens read from the file are hidden in every log
// record from then on.
class TokenData : public http::body::JsonBody {
public:
    static constexpr long long SECONDS_IN_MILLIS = 1000;
    static constexpr long long EXPIRY_TIME_THRESHOLD_SECONDS = 30;
    // The longest lifetime taken from the token service.
    static constexpr long long MAX_LIFETIME_SECONDS = 30LL * 24 * 3600;

    TokenData();
    TokenData(std::string accessToken, long long expiryTimeMillis, std::string refreshToken, std::string clientId);

    bool isExpired() const;
    // Wall clock, milliseconds since the Unix epoch.
    static long long getCurrentTimeMillis();
    // The expiry instant of a token that lives `expiresIn` seconds from now,
    // at most MAX_LIFETIME_SECONDS; zero or less is now, that is expired.
    static long long expiryTimeMs(long long expiresIn);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record owned by the caller.
    static TokenData* fromJson(tarvex::tools::JsonFile& builder);

    bool accessTokenIsSet;
    bool expiryTimeMillisIsSet;
    bool refreshTokenIsSet;
    bool clientIdIsSet;
    std::string accessToken;
    long long expiryTimeMillis;
    std::string refreshToken;
    std::string clientId;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
