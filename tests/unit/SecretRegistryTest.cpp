// The process-wide registry of credential values: its bounds are the shortest
// value it hides and the number of values it keeps.
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/logging/SecretMask.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(8u, SecretRegistry::longest());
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
