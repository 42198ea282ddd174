/*
 * Signs and verifies HS256 JSON Web Tokens with a random key held in memory. sign and verify both
 * get the signature from mac, which copies the key under the mutex, so rotateKey can run beside
 * them. After a rotation, every token signed with the old key fails verification.
 */
#include "JwtSigner.h"

#include "Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace zelsim {

JwtSigner::JwtSigner() { rotateKey(); }

void JwtSigner::rotateKey() {
    // The new key is made before the lock is taken, so the lock only guards the swap. The hex text
    // itself serves as the HMAC key.
    std::string hex = text::randomHex(32);
    std::lock_guard<std::mutex> lock(mutex_);
    key_ = hex;
}

std::string JwtSigner::mac(const std::string& input) const {
    std::string key;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copying the key keeps the lock short, and one HMAC uses a single key even while a
        // rotation happens.
        key = key_;
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(input.data()), input.size(), out, &length)) {
        throw std::runtime_error("HMAC failed");
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string JwtSigner::sign(const nlohmann::ordered_json& claims) const {
    // The header is fixed text, so every token carries the same first segment.
    const std::string header = text::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const std::string payload = text::base64UrlEncode(claims.dump());
    const std::string input = header + "." + payload;
    return input + "." + text::base64UrlEncode(mac(input));
}

bool JwtSigner::verify(const std::string& token, nlohmann::json& claims, std::string& error) const {
    const auto first = token.find('.');
    const auto second = first == std::string::npos ? std::string::npos : token.find('.', first + 1);
    // Exactly two dots are required. Tokens with one dot, or with three or more, are reported as
    // malformed.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        error = "malformed token";
        return false;
    }
    std::string headerText;
    std::string payloadText;
    std::string signature;
    if (!text::base64UrlDecode(token.substr(0, first), headerText) ||
        !text::base64UrlDecode(token.substr(first + 1, second - first - 1), payloadText) ||
        !text::base64UrlDecode(token.substr(second + 1), signature)) {
        error = "malformed token";
        return false;
    }
    const nlohmann::json header = nlohmann::json::parse(headerText, nullptr, false);
    // Only the alg member is checked; typ and any other header members are ignored.
    if (!header.is_object() || header.value("alg", "") != "HS256") {
        error = "unsupported token algorithm";
        return false;
    }
    // The MAC covers the encoded header and payload exactly as they appear in the token, not a
    // re-encoding of the decoded parts.
    const std::string expected = mac(token.substr(0, second));
    // Sizes are compared first because CRYPTO_memcmp compares a fixed count of bytes. For equal
    // sizes, its running time does not depend on where the bytes differ.
    if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
        error = "invalid token signature";
        return false;
    }
    // The claims are parsed only after the signature holds. Their expiry is left to the caller.
    claims = nlohmann::json::parse(payloadText, nullptr, false);
    if (!claims.is_object()) {
        error = "malformed token claims";
        return false;
    }
    return true;
}

}  // namespace zelsim
