#include "tarvex/zelconnector/logging/SecretMask.h"

#include <gtest/gtest.h>

using tarvex::zelconnector::SecretMask;

TEST(SecretMask, HidesCredentialValuesInEveryTextForm) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // JSON, as the service answers.
        {R"({"access_token":"eyJ.a-b_c.d","expires_in":300,"refresh_token":"r1"})",
         R"({"access_token":"***","expires_in":300,"refresh_token":"***"})"},
        {R"({ "client_secret" : "s3" , "id_token":"i"})", R"({ "client_secret" : "***" , "id_token":"***"})"},
        // A body inside an envelope: JSON escaped inside a JSON string, also with
        // "\/" escapes.
        {R"({"code":3,"body":"{\"access_token\":\"ab\/cd\",\"x\":1}"})",
         R"({"code":3,"body":"{\"access_token\":\"***\",\"x\":1}"})"},
        // Escaped twice: an envelope inside an error record's message.
        {R"({"message":"{\"body\":\"{\\\"refresh_token\\\":\\\"ab\\\/cd\\\"}\"}"})",
         R"({"message":"{\"body\":\"{\\\"refresh_token\\\":\\\"***\\\"}\"}"})"},
        // Our own token file's members.
        {R"({"m":{"accessToken":"a","expiryTimeMillis":1,"refreshToken":"r","clientId":"c"}})",
         R"({"m":{"accessToken":"***","expiryTimeMillis":1,"refreshToken":"***","clientId":"***"}})"},
        // Form and query encoding.
        {"client_id=c&grant_type=refresh_token&refresh_token=r%2fx&scope=offline_"
         "access",
         "client_id=***&grant_type=refresh_token&refresh_token=***&scope=offline_"
         "access"},
        // Header values keep nothing of the credentials, blanks included.
        {R"({"headers":{"Authorization":"Bearer abc.def","X":"y"}})", R"({"headers":{"Authorization":"***","X":"y"}})"},
        {"Accept: x\nauthorization: Basic Zm9v\nProxy-Authorization: Basic "
         "YmFy\n",
         "Accept: x\nauthorization: ***\nProxy-Authorization: ***\n"},
        // Not members: words in prose, look-alike names, JSON literals.
        {"no refresh_token given", "no refresh_token given"},
        {R"({"my_access_token_hint":"x","access_tokens":"y"})", R"({"my_access_token_hint":"x","access_tokens":"y"})"},
        {R"({"access_token":null,"refresh_token":42,"id_token":""})",
         R"({"access_token":null,"refresh_token":42,"id_token":""})"},
        {"", ""},
        {"access_token", "access_token"},
        {"access_token=", "access_token="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, SecretMask::mask(c.text)) << c.text;
    }
}

TEST(SecretMask, HidesKnownSecretsWhereverTheyAppear) {
    EXPECT_EQ("invalid grant *** for *** (***)",
              SecretMask::maskValues("invalid grant refresh-123 for access-456 (refresh-123)",
                                     {"refresh-123", "access-456", ""}));
    // Values too short to be a credential would only garble the text.
    EXPECT_EQ("a1 b2", SecretMask::maskValues("a1 b2", {"a1", "b"}));
}

TEST(SecretMask, FindsWhatARequestSentSoThatQuotesOfItAreHidden) {
    const std::string sent =
        "Accept: x\nAuthorization: Bearer eyJ.abc.def\n\n"
        "client_id=c1&grant_type=refresh_token&refresh_token=r%2Ftok-1&scope=offline_access";
    const std::vector<std::string> secrets = SecretMask::secretsIn(sent);
    EXPECT_EQ((std::vector<std::string>{"Bearer eyJ.abc.def", "eyJ.abc.def", "r%2Ftok-1", "r/tok-1"}), secrets);

    EXPECT_EQ(
        R"({"detail":"token *** of *** refused","refresh_token":"***"})",
        SecretMask::maskAll(R"({"detail":"token eyJ.abc.def of r/tok-1 refused","refresh_token":"r/tok-1"})", secrets));
    EXPECT_TRUE(SecretMask::secretsIn("no credentials here: client_id=c1").empty());
}
