// The process-wide registry of credential values: its bounds are the shortest
// value it hides and the number of values it keeps.
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/logging/SecretMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvex::zelconnector::SecretMask;
using tarvex::zelconnector::SecretRegistry;

namespace {

class SecretRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SecretRegistry::clear(); }
    void TearDown() override { SecretRegistry::clear(); }
};

}  // namespace

TEST_F(SecretRegistryTest, HidesValuesFromTheShortestCredentialOn) {
    const std::string shortest(SecretMask::MIN_SECRET_LENGTH, 'k');
    const std::string tooShort(SecretMask::MIN_SECRET_LENGTH - 1, 'q');
    ASSERT_EQ(6u, shortest.size());
    SecretRegistry::add(shortest);
    SecretRegistry::add(tooShort);
    SecretRegistry::add("c1-a2-b3");  // 8 characters
    EXPECT_EQ("id *** and *** but qqqqq", SecretRegistry::mask("id kkkkkk and c1-a2-b3 but qqqqq"));
    EXPECT_EQ(10u, SecretRegistry::longest());  // its base64 spelling
}

TEST_F(SecretRegistryTest, AtCapacityTheOldestValueMakesRoom) {
    const auto value = [](std::size_t i) { return "secret-value-" + std::to_string(1000 + i); };
    for (std::size_t i = 0; i <= SecretRegistry::CAPACITY; ++i) SecretRegistry::add(value(i));
    ASSERT_EQ(128u, SecretRegistry::CAPACITY);
    EXPECT_EQ(value(0), SecretRegistry::mask(value(0)));  // the oldest, dropped
    for (std::size_t i = 1; i <= SecretRegistry::CAPACITY; ++i) {
        EXPECT_EQ(SecretMask::MASK, SecretRegistry::mask(value(i))) << i;
    }
    // A value added again counts as new: it stays when the next one comes.
    SecretRegistry::add(value(1));
    SecretRegistry::add(value(200));
    EXPECT_EQ(SecretMask::MASK, SecretRegistry::mask(value(1)));
    EXPECT_EQ(value(2), SecretRegistry::mask(value(2)));
}

// A service body may quote a credential in other spellings: JSON-escaped,
// percent-encoded (either case), base64 standard or URL-safe at any
// alignment within a longer encoded text. Each is hidden.
TEST_F(SecretRegistryTest, HidesEverySpellingOfAValue) {
    SecretRegistry::add("Ab/cd+ef=gh.ij~kl-mn_op/qr+st");
    const std::vector<std::string> spellings{
        "Ab\\/cd+ef=gh.ij~kl-mn_op\\/qr+st",                 // JSON-escaped
        "Ab%2Fcd%2Bef%3Dgh.ij~kl-mn_op%2Fqr%2Bst",           // percent-encoded
        "Ab%2fcd%2bef%3dgh.ij~kl-mn_op%2fqr%2bst",           // lower-case hex digits
        "QWIvY2QrZWY9Z2guaWp+a2wtbW5fb3AvcXIrc3Q=",          // base64
        "QWIvY2QrZWY9Z2guaWp-a2wtbW5fb3AvcXIrc3Q=",          // base64url
        "eEFiL2NkK2VmPWdoLmlqfmtsLW1uX29wL3FyK3N0",          // base64 of "x" + value
        "eHlBYi9jZCtlZj1naC5pan5rbC1tbl9vcC9xcitzdA==",      // base64 of "xy" + value
        "QmVhcmVyIEFiL2NkK2VmPWdoLmlqfmtsLW1uX29wL3FyK3N0",  // base64 of "Bearer " + value
    };
    for (const std::string& spelling : spellings) {
        const std::string masked = SecretRegistry::mask("{\"echo\":\"" + spelling + "\"}");
        // What is left of the spelling are the few characters that carry its neighbours' bits.
        EXPECT_EQ(std::string::npos, masked.find(spelling.substr(spelling.size() / 2 - 4, 8))) << masked;
        EXPECT_NE(std::string::npos, masked.find(SecretMask::MASK)) << masked;
    }
}
