/*
 * Turns a protocol value, a cipher bit mask and option flags into TLS settings for libcurl and
 * OpenSSL. The constructor picks suite names from two fixed tables and a version value for
 * CURLOPT_SSLVERSION. apply installs the version and an SSL context callback that passes this
 * object back to applyTo, so the cipher lists are set on OpenSSL's context at handshake setup.
 */
#include "tarvex/zelconnector/http/curl/TlsPolicy.h"

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

// Protocol value treated as allowing TLS 1.3 only.
constexpr int PROTOCOL_TLS13_ONLY = 3;
constexpr int OPTION_TLS13 = 0x01;

// A bit of the caller's mask and the OpenSSL name of the suite it selects.
struct Suite {
    int bit;
    const char* name;
};

// The suites that may be offered; the other bits of a mask name older suites.
constexpr Suite TLS13_SUITES[] = {
    {0x00000001, "TLS_AES_128_GCM_SHA256"},
    {0x00000010, "TLS_AES_256_GCM_SHA384"},
    {0x00000020, "TLS_CHACHA20_POLY1305_SHA256"},
};
constexpr Suite TLS12_SUITES[] = {
    {0x00000400, "ECDHE-ECDSA-AES128-GCM-SHA256"}, {0x00000800, "ECDHE-RSA-AES128-GCM-SHA256"},
    {0x00001000, "ECDHE-ECDSA-AES256-GCM-SHA384"}, {0x00002000, "ECDHE-RSA-AES256-GCM-SHA384"},
    {0x00020000, "ECDHE-ECDSA-CHACHA20-POLY1305"}, {0x00040000, "ECDHE-RSA-CHACHA20-POLY1305"},
};

// Names come out in table order, colon separated. For example, mask 0x1400 gives
// "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384".
template <size_t N>
std::string namesIn(const Suite (&suites)[N], int mask) {
    std::string names;
    for (const Suite& suite : suites) {
        if ((mask & suite.bit) == 0) continue;
        if (!names.empty()) names += ':';
        names += suite.name;
    }
    return names;
}

}  // namespace

TlsPolicy::TlsPolicy(int protocol, int cipherMask, int options) {
    const bool tls13Allowed = (options & OPTION_TLS13) != 0 || protocol == PROTOCOL_TLS13_ONLY;
    cipherList_ = namesIn(TLS12_SUITES, cipherMask);
    tls13Ciphers_ = tls13Allowed ? namesIn(TLS13_SUITES, cipherMask) : std::string();
    // A mask selecting no offered suite falls back to every suite the tables list.
    if (cipherList_.empty() && tls13Ciphers_.empty()) {
        cipherList_ = namesIn(TLS12_SUITES, ~0);
        tls13Ciphers_ = tls13Allowed ? namesIn(TLS13_SUITES, ~0) : std::string();
    }
    // A mask naming TLS 1.3 suites only leaves TLS 1.2 nothing to offer.
    const bool tls13Only = protocol == PROTOCOL_TLS13_ONLY || cipherList_.empty();
    // Example: protocol 0, mask 0x11, options 1 gives two TLS 1.3 names and no TLS 1.2 names, so
    // tls13Only holds and the version becomes TLSv1_3.
    if (tls13Only && tls13Ciphers_.empty()) tls13Ciphers_ = namesIn(TLS13_SUITES, ~0);
    // libcurl refuses an empty list; a TLS 1.3 handshake does not use it.
    if (cipherList_.empty()) cipherList_ = namesIn(TLS12_SUITES, ~0);
    if (tls13Only) {
        sslVersion_ = CURL_SSLVERSION_TLSv1_3;
    } else {
        // The lowest version and the highest one share the option's value.
        const long highest = tls13Allowed ? static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT)
                                          : static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
        // For example, options 0 gives TLSv1_2 combined with MAX_TLSv1_2, capping the handshake at
        // TLS 1.2.
        sslVersion_ = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | highest;
    }
}

// Stores `this` as callback data, so the policy must outlive every transfer on the handle.
bool TlsPolicy::apply(CURL* curl) const {
    return curl_easy_setopt(curl, CURLOPT_SSLVERSION, sslVersion_) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TlsPolicy::contextCallback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

bool TlsPolicy::applyTo(SSL_CTX* context) const {
    if (SSL_CTX_set_cipher_list(context, cipherList_.c_str()) != 1) return false;
    // An empty TLS 1.3 list leaves OpenSSL's default TLS 1.3 suites on the context.
    return tls13Ciphers_.empty() || SSL_CTX_set_ciphersuites(context, tls13Ciphers_.c_str()) == 1;
}

// A failed cipher setting is reported as CURLE_SSL_CIPHER.
CURLcode TlsPolicy::contextCallback(CURL* /*curl*/, void* sslContext, void* policy) {
    return static_cast<const TlsPolicy*>(policy)->applyTo(static_cast<SSL_CTX*>(sslContext)) ? CURLE_OK
                                                                                             : CURLE_SSL_CIPHER;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
