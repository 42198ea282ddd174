/*
 * Tests the HTTP client's static helpers: mapping a status code to a response class, turning raw
 * header text into a name-to-value map, the certificate roots built into the binary, and how the
 * API client trims its base address.
 */
#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/HttpClient.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

using tarvex::zelconnector::http::ApiClient;
using tarvex::zelconnector::http::HttpClient;
using tarvex::zelconnector::http::response::ResponseType;

// Each hundred from 100 to 599 maps to its own class. Anything outside that range, 0, 99, 600 and
// -1 included, counts as a client error.
TEST(HttpClient, StatusClasses) {
    const struct {
        long status;
        ResponseType type;
    } cases[] = {
        {0, ResponseType::ClientError},     {99, ResponseType::ClientError},  {100, ResponseType::Informational},
        {199, ResponseType::Informational}, {200, ResponseType::Success},     {204, ResponseType::Success},
        {299, ResponseType::Success},       {300, ResponseType::Redirection}, {399, ResponseType::Redirection},
        {400, ResponseType::ClientError},   {499, ResponseType::ClientError}, {500, ResponseType::ServerError},
        {599, ResponseType::ServerError},   {600, ResponseType::ClientError}, {-1, ResponseType::ClientError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type, HttpClient::classify(c.status)) << c.status;
    }
}

// The interim 100 block adds nothing: only the final response's lines are read, and reading stops
// at its blank line. Names keep their case, so "X-A" and "x-a" are separate entries, and a
// repeated name keeps its last value. A line whose colon has no following space, such as "X-B:2",
// is dropped, and the value is everything after the first ": ".
TEST(HttpClient, HeaderLinesOfEveryResponse) {
    const std::string raw =
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: application/json\r\n"
        "X-A: 1\r\n"
        "X-B:2\r\n"
        "x-a: lower\r\n"
        "Set-Cookie: a=1\r\n"
        "Set-Cookie: b=2\r\n"
        "X-Empty: \r\n"
        "Location: https://h/x: y\r\n"
        "\r\n"
        "X-Trailing: ignored";
    std::unique_ptr<std::map<std::string, std::string>> headers(HttpClient::parseHeaders(raw));
    const std::map<std::string, std::string> expected = {
        {"Content-Type", "application/json"}, {"X-A", "1"}, {"x-a", "lower"}, {"Set-Cookie", "b=2"}, {"X-Empty", ""},
        {"Location", "https://h/x: y"},
    };
    EXPECT_EQ(expected, *headers);
    std::unique_ptr<std::map<std::string, std::string>> none(HttpClient::parseHeaders(""));
    EXPECT_TRUE(none->empty());
}

TEST(HttpClient, CompiledInRootsAreThePublishedCertificates) {
    struct Root {
        const std::string& pem;
        size_t length;
        const char* subject;
    };
    for (const Root& root : {Root{HttpClient::zerossl_rsa_domain_secure_site_ca, 1517, "AAA Certificate Services"},
                             Root{HttpClient::amazon_root_ca1, 1188, "Amazon Root CA 1"}}) {
        EXPECT_EQ(root.length, root.pem.size());
        // The memory BIO only reads the PEM text, so it can be freed as soon as the certificate is
        // parsed.
        BIO* bio = BIO_new_mem_buf(root.pem.data(), static_cast<int>(root.pem.size()));
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        ASSERT_NE(nullptr, certificate);
        // Zero-filled, so the buffer is still a terminated empty string if no common name is
        // written into it.
        char name[256] = {0};
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof(name));
        EXPECT_STREQ(root.subject, name);
        X509_free(certificate);
    }
}

// Exactly one trailing slash is removed, so a double slash keeps one and a lone "/" leaves an
// empty base.
TEST(ApiClient, DropsOneTrailingSlashOfTheBase) {
    EXPECT_EQ("https://h/s", ApiClient("https://h/s/").baseUrl());
    EXPECT_EQ("https://h/s/", ApiClient("https://h/s//").baseUrl());
    EXPECT_EQ("https://h/s", ApiClient("https://h/s").baseUrl());
    EXPECT_EQ("", ApiClient("").baseUrl());
    EXPECT_EQ("", ApiClient("/").baseUrl());
}
