// HS256 JSON Web Tokens signed with a key that lives only in this process.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

namespace zelsim {

class JwtSigner {
public:
    JwtSigner();

    std::string sign(const nlohmann::ordered_json& claims) const;

    // Checks the form, the algorithm and the signature; on success stores the claims.
    // Expiry is the caller's business. `error` names what is wrong.
    bool verify(const std::string& token, nlohmann::json& claims, std::string& error) const;

    // A new key: every token signed before no longer verifies.
    void rotateKey();

private:
    std::string mac(const std::string& input) const;

    mutable std::mutex mutex_;
    std::string key_;
};

}  // namespace zelsim
