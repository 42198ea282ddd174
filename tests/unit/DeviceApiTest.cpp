/*
 * Checks the request configurations DeviceApi builds for the device-authentication endpoints:
 * method, path, query, body, headers and the authentication flag. Each builder returns a
 * heap-allocated RequestConfig that the test takes over in a unique_ptr. None of the three
 * requests requires authentication, and each one accepts JSON or problem documents.
 */
#include "tarvex/zelconnector/DeviceApi.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using tarvex::zelconnector::DeviceApi;
using tarvex::zelconnector::http::request::RequestConfig;
using tarvex::zelconnector::http::request::RequestMethod;

namespace {

const char* const MERCHANT = "0b6f9f4c-3a1e-4c7a-9d1f-2b8e5a7c6d40";
// Every request carries this Accept value, and the token request adds a Content-Type header beside
// it.
const char* const JSON_ACCEPT = "application/json, application/problem+json";

using Headers = std::map<std::string, std::string>;

}  // namespace

TEST(DeviceApi, MerchantDirectoryRequestPagesWithOffsetAndLimit) {
    // The base URL has a path of its own, but path_ holds only the endpoint part, so the expected
    // paths below start at /v1.
    DeviceApi api("https://auth.int.example:9021/device-authentication");
    struct Case {
        int offset;
        int limit;
        const char* query;
    };
    // A negative offset or limit drops that parameter from the query: {-1, 20} gives just
    // "limit=20", and with both negative the query is empty.
    for (const Case& c :
         {Case{0, 100, "offset=0&limit=100"}, Case{-1, 20, "limit=20"}, Case{5, -1, "offset=5"}, Case{-1, -1, ""}}) {
        std::unique_ptr<RequestConfig> config(api.getMerchantsV1RequestConfig(c.offset, c.limit));
        EXPECT_EQ(c.query, config->query_) << c.offset << "/" << c.limit;
        EXPECT_EQ(RequestMethod::GET, config->method_);
        EXPECT_EQ("/v1/p720/merchants", config->path_);
        EXPECT_EQ("", config->body_);
        EXPECT_FALSE(config->requiresAuthentication_);
        EXPECT_EQ((Headers{{"Accept", JSON_ACCEPT}}), config->headers_);
    }
}

TEST(DeviceApi, RegistrationPostsAnEmptyBodyWithoutCredentials) {
    DeviceApi api("https://auth.int.example:9021/device-authentication");
    // The merchant id goes into the path between "merchants/" and "/device-registration". The POST
    // body stays empty.
    std::unique_ptr<RequestConfig> config(api.createDeviceRegistrationV1RequestConfig(MERCHANT));
    EXPECT_EQ(RequestMethod::POST, config->method_);
    EXPECT_EQ(std::string("/v1/p720/merchants/") + MERCHANT + "/device-registration", config->path_);
    EXPECT_EQ("", config->query_);
    EXPECT_EQ("", config->body_);
    EXPECT_FALSE(config->requiresAuthentication_);
    EXPECT_EQ((Headers{{"Accept", JSON_ACCEPT}}), config->headers_);
}

TEST(DeviceApi, TokenRequestSendsTheFormMembersInOrderAndEscaped) {
    DeviceApi api("https://auth.int.example:9021/device-authentication");
    std::unique_ptr<RequestConfig> config(
        api.createMerchantTokenV1RequestConfig(MERCHANT, "client 1", "refresh_token", "r/t+=&x", "offline_access"));
    EXPECT_EQ(RequestMethod::POST, config->method_);
    EXPECT_EQ(std::string("/v1/p720/merchants/") + MERCHANT + "/token", config->path_);
    EXPECT_EQ("", config->query_);
    // The members always come in the order client_id, grant_type, refresh_token, scope. A space
    // becomes '+', and '/', '+', '=' and '&' become lowercase percent escapes, so "r/t+=&x" is
    // sent as "r%2ft%2b%3d%26x".
    EXPECT_EQ("client_id=client+1&grant_type=refresh_token&refresh_token=r%2ft%2b%3d%26x&scope=offline_access",
              config->body_);
    EXPECT_FALSE(config->requiresAuthentication_);
    EXPECT_EQ((Headers{{"Accept", JSON_ACCEPT}, {"Content-Type", "application/x-www-form-urlencoded"}}),
              config->headers_);

    // A first refresh for an unknown merchant sends empty members, still all four.
    config.reset(api.createMerchantTokenV1RequestConfig(MERCHANT, "", "refresh_token", "", "offline_access"));
    // Empty values are still written as "name=", so the body always names all four members.
    EXPECT_EQ("client_id=&grant_type=refresh_token&refresh_token=&scope=offline_access", config->body_);
}
