#ifndef TARVEX_ZELCONNECTOR_HTTP_TLSPOLICY_H
#define TARVEX_ZELCONNECTOR_HTTP_TLSPOLICY_H

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// The TLS versions and cipher suites of a transfer, from the protocol, cipher
// mask and options of the client's TLS profile. Whatever the profile or the
// system's OpenSSL configuration allow, a transfer never goes below TLS 1.2
// and never offers a TLS 1.2 suite without ECDHE key exchange and an AEAD
// cipher (AES-GCM or ChaCha20-Poly1305).
//
// Protocol: 0 TLS 1.0 and newer, 1 TLS 1.1 and newer, 2 TLS 1.2 and newer,
// 3 TLS 1.3 only; 0, 1 and unknown values give TLS 1.2 and newer.
//
// Options: 0x01 allows TLS 1.3 (without it TLS 1.2 is the highest version);
// 0x80 asks for the server's suite order, which a client leaves to the server
// anyway. Other bits have no meaning.
//
// Cipher mask, one suite per bit (bits not listed have no meaning):
//   0x00000001 TLS_AES_128_GCM_SHA256           TLS 1.3
//   0x00000010 TLS_AES_256_GCM_SHA384           TLS 1.3
//   0x00000020 TLS_CHACHA20_POLY1305_SHA256     TLS 1.3
//   0x00000400 ECDHE-ECDSA-AES128-GCM-SHA256    TLS 1.2
//   0x00000800 ECDHE-RSA-AES128-GCM-SHA256      TLS 1.2
//   0x00001000 ECDHE-ECDSA-AES256-GCM-SHA384    TLS 1.2
//   0x00002000 ECDHE-RSA-AES256-GCM-SHA384      TLS 1.2
//   0x00020000 ECDHE-ECDSA-CHACHA20-POLY1305    TLS 1.2
//   0x00040000 ECDHE-RSA-CHACHA20-POLY1305      TLS 1.2
//   0x00000002 AES128-SHA, 0x00000004 DES-CBC3-SHA, 0x00000008 RC4-SHA,
//   0x00000040 AES256-GCM-SHA384, 0x00200000 ECDHE-RSA-AES128-SHA256,
//   0x00400000 ECDHE-RSA-AES256-SHA384, 0x00800000 ECDHE-ECDSA-AES128-SHA256,
//   0x01000000 DHE-RSA-AES128-GCM-SHA256, 0x02000000 DHE-RSA-AES256-GCM-SHA384:
//              older suites the profile may name but that are never offered.
// A mask that names no suite that may be offered gives all of the first nine.
//
// The client's profile (protocol 2, mask 0x03E63C71, options 0x81) thus
// gives TLS 1.2 and 1.3 with the three TLS 1.3 suites and the six ECDHE
// AES-GCM and ChaCha20 suites of TLS 1.2.
class TlsPolicy {
public:
    TlsPolicy(int protocol, int cipherMask, int options);

    // CURLOPT_SSLVERSION: the lowest and highest version.
    long sslVersion() const { return sslVersion_; }
    // CURLOPT_SSL_CIPHER_LIST (TLS 1.2 suites, OpenSSL names joined by ":").
    const std::string& cipherList() const { return cipherList_; }
    // CURLOPT_TLS13_CIPHERS; empty when TLS 1.3 is not allowed.
    const std::string& tls13Ciphers() const { return tls13Ciphers_; }

    // Sets the version on `curl` and has the suites set on the TLS context
    // of every connection it opens; false when libcurl refuses an option.
    // The policy must outlive the handle. The suites are not handed to
    // libcurl as text: libcurl would compare the texts again whenever it
    // looks for a connection to reuse, while the handles of one client all
    // share this one policy.
    bool apply(CURL* curl) const;

    // Sets the suites on an OpenSSL context; false when OpenSSL refuses them.
    bool applyTo(SSL_CTX* context) const;

private:
    // CURLOPT_SSL_CTX_FUNCTION: a context that refuses the suites fails the
    // connection.
    static CURLcode contextCallback(CURL* curl, void* sslContext, void* policy);

    long sslVersion_ = CURL_SSLVERSION_TLSv1_2;
    std::string cipherList_;
    std::string tls13Ciphers_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
