// Every byte a token may hold, and every one it may not: a token that passes
// goes into an Authorization header of every request.
#include "tarvex/zelconnector/credentials/TokenCharacters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tarvex::zelconnector::TokenCharacters;

TEST(TokenCharacters, AllowsExactlyTheBearerTokenBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool expected = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                              (byte >= '0' && byte <= '9') || (byte != 0 && std::strchr("-._~+/=", byte) != nullptr);
        // Alone, and in the middle and at each end of an otherwise valid token.
        const std::string forms[] = {std::string(1, c), "ab" + std::string(1, c) + "cd", std::string(1, c) + "abc",
                                     "abc" + std::string(1, c)};
        for (const std::string& token : forms) {
            EXPECT_EQ(expected, TokenCharacters::valid(token)) << "byte " << byte;
        }
    }
    EXPECT_TRUE(TokenCharacters::valid(""));
    EXPECT_TRUE(TokenCharacters::valid("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ0In0.c2ln-_~+/=="));
}
