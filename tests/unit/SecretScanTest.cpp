// The end-of-run scan of the library's log finds every secret the simulator issued.
#include "SecretScan.h"

#include <gtest/gtest.h>

using zeltest::SecretScan;

// The access and refresh token values issued here are what the finds below expect; merchantId sits
// in the same issued record beside the access token.
TEST(SecretScan, FindsIssuedTokensInLogText) {
    const std::string access = "eyJhbGciOiJIUzI1NiJ9.c2Nhbi10ZXN0LXBheWxvYWQ.c2ln";
    const std::string refresh = "5ca11ab1e0ddba11c0ffee00deadbeef";
    SecretScan::rememberIssued({{"tokens", {{{"accessToken", access}, {"merchantId", "m"}}}},
                                {"registrations", {{{"refreshToken", refresh}}}}});
    // A masked header gives no find, a bearer header gives one, and a text holding both issued
    // tokens gives two.
    EXPECT_TRUE(SecretScan::findIn("6 HttpClient.cpp:10 Authorization: ***").empty());
    EXPECT_EQ(1u, SecretScan::findIn("6 HttpClient.cpp:10 Authorization: Bearer " + access).size());
    EXPECT_EQ(2u, SecretScan::findIn("refresh_token=" + refresh + " and " + access).size());
}
