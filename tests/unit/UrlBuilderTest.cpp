// Request URLs: the service's base, the operation's path and its query are
// joined so that none of them can spill into another, and the environment
// name that goes into every host is checked first.
#include "tarvex/zelconnector/credentials/EnvironmentName.h"
#include "tarvex/zelconnector/http/url/UrlBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using tarvex::zelconnector::EnvironmentName;
using tarvex::zelconnector::http::UrlBuilder;

TEST(UrlBuilder, JoinsBasePathAndQueryAsTheyAre) {
    struct Case {
        const char* base;
        const char* path;
        const char* query;
        const char* url;
    };
    // Percent escapes, sub-delimiters, ports, segments like ".x" and "..y" and a '/' or '?' inside
    // the query are all expected to pass through unchanged, "%2E%2E" included.
    const Case cases[] = {
        {"https://api.int.zel.tarvex.cloud/transaction", "/v1/transactions/search", "offset=0&limit=10",
         "https://api.int.zel.tarvex.cloud/transaction/v1/transactions/search?offset=0&limit=10"},
        {"https://auth.int.zel.tarvex.cloud:9021/device-authentication",
         "/v1/p720/merchants/3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f/token", "",
         "https://auth.int.zel.tarvex.cloud:9021/device-authentication/v1/p720/merchants/"
         "3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f/token"},
        {"http://127.0.0.1:8080", "/a/%2E%2E/b%3Fc", "q=a%26b", "http://127.0.0.1:8080/a/%2E%2E/b%3Fc?q=a%26b"},
        {"https://h.test:8443/base", "/a:b@c!$&'()*+,;=-._~/.x/..y", "k=/?v",
         "https://h.test:8443/base/a:b@c!$&'()*+,;=-._~/.x/..y?k=/?v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.url, UrlBuilder::build(c.base, c.path, c.query));
    }
}

// Whatever would move the request to another host, path or query fails as
// the transport error of a malformed URL.
TEST(UrlBuilder, PartsThatWouldSpillAreRefused) {
    struct Case {
        const char* base;
        const char* path;
        const char* query;
    };
    // Each case would move the request elsewhere or is not valid URL text: userinfo, a query or a
    // fragment in the base; '?', '#', '@', '.' at the start, dot segments, bad escapes, a
    // backslash, control bytes or raw UTF-8 in the path; a bare '%', '#' or newline in the query;
    // an empty base.
    const Case cases[] = {
        {"https://api.int.zel.tarvex.cloud@127.0.0.1:9/#.zel.tarvex.cloud", "/v1", ""},
        {"https://user:pw@api.int.zel.tarvex.cloud", "/v1", ""},
        {"https://api.int.zel.tarvex.cloud?x=1", "/v1", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1#fragment", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1?injected=1", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/../admin", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1", "a=1#b"},
        {"https://api.int.zel.tarvex.cloud", "/v 1", ""},
        {"https://api.int.zel.tarvex.cloud", "@127.0.0.1/v1", ""},
        {"https://api.int.zel.tarvex.cloud", ".127.0.0.1/v1", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/./admin", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/..", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/%zz", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/%2", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1\\admin", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/\x01", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1/caf\xC3\xA9", ""},
        {"https://api.int.zel.tarvex.cloud", "/v1", "a=%"},
        {"https://api.int.zel.tarvex.cloud", "/v1", "a=\nb"},
        {"", "/v1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.path + " " + c.query);
        try {
            UrlBuilder::build(c.base, c.path, c.query);
            // Reached only when build returned instead of throwing.
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& e) {
            // The exception text is itself a JSON envelope, so the check reads its fields rather
            // than matching the message.
            const nlohmann::json envelope = nlohmann::json::parse(e.what());
            EXPECT_EQ(5, envelope["code"]);
            EXPECT_EQ(3, envelope["statusCode"]);  // CURLE_URL_MALFORMAT
        }
    }
}

TEST(EnvironmentName, IsOneOrMoreDnsLabels) {
    // Valid names are lowercase letters, digits and hyphens in labels joined by dots; "0" and a
    // label of exactly 63 characters are valid.
    for (const std::string& valid : {std::string("int"), std::string("test"), std::string("eu-1.prod"),
                                     std::string("0"), std::string(63, 'a') + ".b"}) {
        EXPECT_TRUE(EnvironmentName::isValid(valid)) << valid;
        // checked returns a valid name unchanged.
        EXPECT_EQ(valid, EnvironmentName::checked(valid));
    }
    for (const std::string& invalid :
         {std::string(""), std::string("Int"), std::string("a..b"), std::string(".a"), std::string("a."),
          std::string("a b"), std::string("a_b"), std::string("a/b"), std::string("a@b"), std::string("a:1"),
          std::string("a#"), std::string("a?"), std::string(64, 'a'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(EnvironmentName::isValid(invalid)) << invalid;
        try {
            EnvironmentName::checked(invalid);
            ADD_FAILURE() << invalid;
        } catch (const std::runtime_error& e) {
            // A refusal throws runtime_error whose text is a JSON record with name "Exception",
            // code 15 and a message that begins with "zelEnvironment".
            const nlohmann::json record = nlohmann::json::parse(e.what());
            EXPECT_EQ("Exception", record["name"]);
            EXPECT_EQ(15, record["code"]);
            EXPECT_EQ(0u, record["message"].get<std::string>().find("zelEnvironment"));
        }
    }
}
