// Completion of the caller's transaction JSON with the merchant id and the
// store and device ids of the access token's claims.
#include "tarvex/zelconnector/Transactions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

using tarvex::zelconnector::Transactions;
using Json = nlohmann::json;

namespace {

const char* const MERCHANT = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Encodes as unpadded base64url, three bytes to four characters; a trailing single byte gives two
// characters and a trailing pair gives three, so a 4-byte input becomes 4 + 2 = 6 characters.
std::string base64Url(const std::string& in) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        // v holds 24 bits, and each character takes 6 of them, from the highest bits down.
        out += {ALPHABET[v >> 18 & 63], ALPHABET[v >> 12 & 63], ALPHABET[v >> 6 & 63], ALPHABET[v & 63]};
    }
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += {ALPHABET[v >> 18 & 63], ALPHABET[v >> 12 & 63]};
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {ALPHABET[v >> 18 & 63], ALPHABET[v >> 12 & 63], ALPHABET[v >> 6 & 63]};
    }
    return out;
}

// Builds a three-part token: an encoded header, the encoded claims and the fixed third segment
// "sig"; the tests expect completion to accept it.
std::string jwt(const Json& claims) { return base64Url(R"({"alg":"none"})") + "." + base64Url(claims.dump()) + ".sig"; }

// In the expected outputs, store_id becomes merchant.store.id, the parent's id becomes
// logicalDeviceId because its type is "logical-device", and device_id becomes physicalDeviceId.
const Json FULL_CLAIMS = {
    {"store_id", "S-1"}, {"parent", {{"type", "logical-device"}, {"id", "L-1"}}}, {"device_id", "P-1"}};

TEST(TransactionCompletion, AddsMerchantStoreAndDeviceToABareMessage) {
    const Json out = Json::parse(Transactions::completeTransaction(R"({"amount":100})", jwt(FULL_CLAIMS), MERCHANT));
    EXPECT_EQ(out,
              Json::parse(std::string(R"({"amount":100,"merchant":{"id":")") + MERCHANT +
                          R"(","store":{"id":"S-1"}},"device":{"logicalDeviceId":"L-1","physicalDeviceId":"P-1"}})"));
}

// Only merchant.id, merchant.store.id and the two device ids are overwritten; other members at
// each level, such as name, extra and deviceModel, are kept.
TEST(TransactionCompletion, ReplacesOnlyTheLibrarysOwnMembers) {
    const std::string message = R"({"merchant":{"id":"old","name":"Shop","store":{"id":"x","name":"Main"},"extra":1},
                                    "device":{"logicalDeviceId":"old","deviceModel":"P720"}})";
    const Json out = Json::parse(Transactions::completeTransaction(message, jwt(FULL_CLAIMS), MERCHANT));
    EXPECT_EQ(out["merchant"]["id"], MERCHANT);
    EXPECT_EQ(out["merchant"]["name"], "Shop");
    EXPECT_EQ(out["merchant"]["extra"], 1);
    EXPECT_EQ(out["merchant"]["store"], Json::parse(R"({"id":"S-1","name":"Main"})"));
    EXPECT_EQ(out["device"], Json::parse(R"({"logicalDeviceId":"L-1","physicalDeviceId":"P-1","deviceModel":"P720"})"));
}

TEST(TransactionCompletion, MissingClaimsGiveEmptyIdentifiers) {
    // The parent here has the type "store", and device_id is missing; both device ids come out as
    // empty strings instead of being left out.
    const Json claims = {{"store_id", "S-1"}, {"parent", {{"type", "store"}, {"id", "L-1"}}}};
    const Json out = Json::parse(Transactions::completeTransaction("{}", jwt(claims), MERCHANT));
    EXPECT_EQ(out["device"], Json::parse(R"({"logicalDeviceId":"","physicalDeviceId":""})"));
    EXPECT_EQ(out["merchant"]["store"]["id"], "S-1");
}

TEST(TransactionCompletion, MessagesThatAreNotObjectsDoNotCrash) {
    // Covers non-object roots and a message whose merchant and device members have the wrong type;
    // completion may change them but must not throw.
    for (const char* message : {"[1,2]", "3", "\"text\"", "null", R"({"merchant":"m","device":[1]})"}) {
        EXPECT_NO_THROW(Transactions::completeTransaction(message, jwt(FULL_CLAIMS), MERCHANT)) << message;
    }
}

TEST(TransactionCompletion, ATokenWithoutTwoDotsIsRejected) {
    // A token that lacks two dots fails with invalid_argument before the message is touched.
    EXPECT_THROW(Transactions::completeTransaction("{}", "not-a-token", MERCHANT), std::invalid_argument);
}

}  // namespace
