// The device-authentication host: device registration, token refresh and the merchant
// directory, all under /device-authentication. It also checks the bearer tokens that the
// API host receives.
#pragma once

#include "Exchange.h"
#include "JwtSigner.h"
#include "SettingsStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim {

// What an access token says about its holder.
struct TokenHolder {
    std::string merchantId;
    std::string storeId;
    std::string logicalDeviceId;
    std::string physicalDeviceId;
    std::string clientId;
};

class DeviceAuthService {
public:
    static constexpr const char* PREFIX = "/device-authentication";

    DeviceAuthService(JwtSigner& signer, SettingsStore& settings, std::string issuer);

    SimReply handle(const SimRequest& request);

    // Checks an "Authorization" header value: a bearer token signed here and not expired.
    // On failure `failure` holds the 401 reply.
    bool authenticate(const std::string& authorization, TokenHolder& holder, SimReply& failure) const;

    void reset();
    nlohmann::ordered_json state() const;

private:
    struct Registration {
        std::string merchantId;
        std::string clientId;
        std::string refreshToken;
        std::string physicalDeviceId;
        int64_t refreshExpiresAt = 0;  // 0: never
        int64_t createdAt = 0;
    };
    struct IssuedToken {
        std::string merchantId;
        std::string clientId;
        std::string grant;
        std::string accessToken;
        int64_t issuedAt = 0;
        int64_t expiresAt = 0;
    };
    struct MerchantIdentity {
        std::string storeId;
        std::map<std::string, std::string> logicalDeviceIds;  // per physical device
    };

    SimReply registerDevice(const SimRequest& request, const std::string& merchantId);
    SimReply token(const SimRequest& request, const std::string& merchantId);
    SimReply merchants(const SimRequest& request) const;
    // Requires mutex_ held.
    std::string issueAccessToken(const Registration& registration, const std::string& grant, const Settings& settings,
                                 int64_t now);

    JwtSigner& signer_;
    SettingsStore& settings_;
    std::string issuer_;
    mutable std::mutex mutex_;
    std::map<std::string, MerchantIdentity> identities_;
    std::map<std::string, Registration> registrations_;  // by refresh token
    std::vector<IssuedToken> issued_;
};

}  // namespace zelsim
