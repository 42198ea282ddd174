// The TLS floor and the proxy URL of the HTTP client: the mapping of the TLS
// profile's values, a server that offers only TLS 1.1, and the proxy URL of a
// bare IPv6 address (the tunnel itself: HttpTransportTest).
#include "TransportFixture.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/curl/TlsPolicy.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/url/ProxyUrl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

using tarvex::zelconnector::http::ProxyUrl;
using tarvex::zelconnector::http::TlsPolicy;
using tarvex::zelconnector::http::request::RequestMethod;
using tarvex::zelconnector::http::response::Response;

namespace {

const std::string MODERN_TLS12 =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
const std::string MODERN_TLS13 = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

TEST(TlsPolicy, ProfileValuesMapToAFloorOfTls12AndModernSuites) {
    const long upToTls12 = CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2;
    const long tls12AndUp = CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_DEFAULT;
    const struct {
        const char* what;
        int protocol;
        int mask;
        int options;
        long version;
        std::string tls12;
        std::string tls13;
    } cases[] = {
        {"the client's profile", 2, 0x03E63C71, 0x81, tls12AndUp, MODERN_TLS12, MODERN_TLS13},
        {"TLS 1.0 asked for", 0, 0x03E63C71, 0x81, tls12AndUp, MODERN_TLS12, MODERN_TLS13},
        {"TLS 1.1 asked for", 1, 0x03E63C71, 0x81, tls12AndUp, MODERN_TLS12, MODERN_TLS13},
        {"unknown protocol", 99, 0x03E63C71, 0x81, tls12AndUp, MODERN_TLS12, MODERN_TLS13},
        {"no TLS 1.3 option", 2, 0x03E63C71, 0x80, upToTls12, MODERN_TLS12, ""},
        {"TLS 1.3 only", 3, 0x03E63C71, 0, CURL_SSLVERSION_TLSv1_3, MODERN_TLS12, MODERN_TLS13},
        {"some suites", 2, 0x00000801 | 0x00040000, 0x01, tls12AndUp,
         "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305", "TLS_AES_128_GCM_SHA256"},
        {"old suites only", 2, 0x03E0000E, 0x81, tls12AndUp, MODERN_TLS12, MODERN_TLS13},
        {"TLS 1.3 suites only", 2, 0x00000011, 0x01, CURL_SSLVERSION_TLSv1_3, MODERN_TLS12,
         "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384"},
    };
    for (const auto& c : cases) {
        const TlsPolicy policy(c.protocol, c.mask, c.options);
        EXPECT_EQ(c.version, policy.sslVersion()) << c.what;
        EXPECT_EQ(c.tls12, policy.cipherList()) << c.what;
        EXPECT_EQ(c.tls13, policy.tls13Ciphers()) << c.what;
    }
    CURL* curl = curl_easy_init();
    ASSERT_NE(nullptr, curl);
    EXPECT_TRUE(TlsPolicy(2, 0x03E63C71, 0x81).apply(curl));
    curl_easy_cleanup(curl);
}

TEST(ProxyUrl, BareIpv6AddressesGetBrackets) {
    const struct {
        ProxyType type;
        const char* host;
        const char* url;
    } cases[] = {
        {HTTP, "::1", "http://[::1]:3128"},
        {HTTP, "fd00::10", "http://[fd00::10]:3128"},
        {SOCKS, "fd00::10", "socks5://[fd00::10]:3128"},
        {HTTP, "[::1]", "http://[::1]:3128"},
        {HTTP, "10.0.0.1", "http://10.0.0.1:3128"},
        {SOCKS, "proxy.example", "socks5://proxy.example:3128"},
        {DIRECT, "::1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.url, ProxyUrl::of(c.type, c.host, 3128)) << c.host;
}

// The local server answers "x" on "/" and takes clients without a certificate too,
// so that a plain libcurl client can reach it.
class TransportPolicy : public zeltest::TransportFixture {
protected:
    void SetUp() override {
        requireClientCertificate_ = false;
        server().server().Get("/",
                              [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    }

    std::unique_ptr<Response> get() const { return execute(RequestMethod::GET, "/"); }
};

// Needs a process whose OpenSSL configuration (OPENSSL_CONF, read when OpenSSL
// starts) allows TLS 1.0 and 1.1 at security level 0, as on older terminal
// images: ctest runs it as tls_floor_permissive_openssl with such a file.
TEST_F(TransportPolicy, DISABLED_Tls11ServerIsRefusedDespiteAPermissiveSystem) {
    if (std::getenv("OPENSSL_CONF") == nullptr) GTEST_SKIP() << "needs a permissive OPENSSL_CONF";
    SSL_CTX* context = static_cast<httplib::SSLServer&>(server().server()).ssl_context();
    SSL_CTX_set_security_level(context, 0);
    ASSERT_EQ(1, SSL_CTX_set_min_proto_version(context, TLS1_1_VERSION));
    ASSERT_EQ(1, SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION));
    ASSERT_EQ(1, SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0"));
    start();

    // The system's configuration alone lets a plain libcurl client talk TLS 1.1 ...
    CURL* plain = curl_easy_init();
    ASSERT_NE(nullptr, plain);
    const std::string url = "https://" + HOST + "/";
    curl_slist* route =
        curl_slist_append(nullptr, (HOST + ":443:127.0.0.1:" + std::to_string(server().port())).c_str());
    curl_easy_setopt(plain, CURLOPT_URL, url.c_str());
    curl_easy_setopt(plain, CURLOPT_CONNECT_TO, route);
    curl_easy_setopt(plain, CURLOPT_CAINFO, env_.path("root.pem").c_str());
    curl_easy_setopt(
        plain, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    const CURLcode plainResult = curl_easy_perform(plain);
    curl_easy_cleanup(plain);
    curl_slist_free_all(route);
    ASSERT_EQ(CURLE_OK, plainResult) << curl_easy_strerror(plainResult)
                                     << ": the configuration does not allow TLS 1.1, so the test would show nothing";

    // ... but the library refuses the handshake.
    try {
        get();
        ADD_FAILURE() << "a TLS 1.1 server was accepted";
    } catch (const std::runtime_error& e) {
        const auto envelope = nlohmann::json::parse(e.what(), nullptr, false);
        EXPECT_EQ(5, envelope.value("code", 0)) << e.what();
        EXPECT_EQ(CURLE_SSL_CONNECT_ERROR, envelope.value("statusCode", 0)) << e.what();
    }
}

// The suites are set on every connection's TLS context: a server that offers
// only a TLS 1.2 suite outside them (CBC, no AEAD) is refused, on the
// first connection and on a later one, while the same server with a suite
// of the policy answers.
TEST_F(TransportPolicy, ServerWithoutAnAllowedSuiteIsRefused) {
    SSL_CTX* context = static_cast<httplib::SSLServer&>(server().server()).ssl_context();
    ASSERT_EQ(1, SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION));
    ASSERT_EQ(1, SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES128-SHA256"));
    start();
    for (int i = 0; i < 2; ++i) {
        try {
            get();
            ADD_FAILURE() << "a server without an allowed suite was accepted";
        } catch (const std::runtime_error& e) {
            const auto envelope = nlohmann::json::parse(e.what(), nullptr, false);
            EXPECT_EQ(5, envelope.value("code", 0)) << e.what();
            EXPECT_EQ(CURLE_SSL_CONNECT_ERROR, envelope.value("statusCode", 0)) << e.what();
        }
    }
    ASSERT_EQ(1, SSL_CTX_set_cipher_list(context, "ECDHE-ECDSA-AES128-GCM-SHA256"));
    EXPECT_EQ("x", get()->body());
}

}  // namespace
