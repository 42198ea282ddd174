/*
 * Checks AccessToken's decoding path piece by piece: the base64url-to-base64 conversion, the block
 * decoder, handling of odd characters, the claims decodeJWT reads from a payload, the token format
 * it accepts, what it logs, and its own JSON record. Tokens come from a local reference encoder
 * built on OpenSSL's EVP_EncodeBlock, with a fixed header and signature, so the payload text is
 * the only part that varies.
 */
#include "tarvex/zelconnector/AccessToken.h"

#include "LogCapture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using tarvex::zelconnector::AccessToken;

namespace {

// Reference encoder: OpenSSL's base64, turned into unpadded base64url.
std::string base64Url(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters per started three-byte group plus a terminating zero:
    // 5 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    std::string text(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::string jwtWithPayload(const std::string& payloadJson) {
    // The signature segment is fixed text that nothing verifies; the logging test searches for it
    // in the records.
    return base64Url(R"({"alg":"RS256","typ":"JWT"})") + "." + base64Url(payloadJson) + ".c2lnbmF0dXJl";
}

}  // namespace

TEST(AccessToken, UrlAlphabetIsConvertedAndPaddedToFourCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string twenty = "abcdefghijklmnopqrst";
    // Padding brings each length up to a multiple of four: remainders 1, 2 and 3 get three, two
    // and one '='. The cases past twenty characters show that the rule does not depend on length.
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"a", "a==="},
                                           {"ab", "ab=="},
                                           {"abc", "abc="},
                                           {"abcd", "abcd"},
                                           {"-_a-", "+/a+"},
                                           {twenty + "uv", twenty + "uv=="},
                                           {twenty + "uvw", twenty + "uvw="},
                                           {twenty + "uvwx", twenty + "uvwx"}}) {
        EXPECT_EQ(c.expected, AccessToken().base64UrlToBase64(c.input)) << c.input;
    }
}

TEST(AccessToken, DecodesWhatAStandardEncoderProduces) {
    // A fixed seed gives the same bytes on every run, and lengths 0 to 48 cover each remainder of
    // the length by three many times.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);  // zero bytes end the decoded text
    for (size_t length = 0; length <= 48; ++length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(byte(random));
        const std::string encoded = base64Url(bytes);
        EXPECT_EQ(bytes, AccessToken().decodePayload(encoded)) << encoded;
    }
}

TEST(AccessToken, BlockDecoderCountsOnlyNonZeroBytesAndTerminatesTheOutput) {
    struct Case {
        std::string input;
        std::vector<unsigned char> written;  // the output bytes and the terminating zero
        int count;
    };
    // The count covers only non-zero decoded bytes: input decoding to three zero bytes returns 0.
    // Padded input writes zeros where the missing bytes would go.
    for (const Case& c : std::vector<Case>{{"YWJj", {'a', 'b', 'c', 0}, 3},
                                           {"YWI=", {'a', 'b', 0, 0}, 2},
                                           {"YQ==", {'a', 0, 0, 0}, 1},
                                           {"AAAA", {0, 0, 0, 0}, 0},
                                           {"YWJjZA==", {'a', 'b', 'c', 'd', 0, 0, 0}, 4},
                                           {"", {0}, 0}}) {
        SCOPED_TRACE(c.input);
        // Filled with 0xAA so the test can see exactly which bytes the decoder wrote, and that it
        // stops right after the terminator.
        std::vector<unsigned char> out(c.input.size() + 4, 0xAA);
        EXPECT_EQ(c.count,
                  AccessToken().evpDecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(c.input.data()),
                                               static_cast<int>(c.input.size())));
        EXPECT_EQ(c.written, std::vector<unsigned char>(out.begin(), out.begin() + c.written.size()));
        EXPECT_EQ(0xAA, out[c.written.size()]);  // nothing beyond the terminator
    }
}

TEST(AccessToken, CharactersOutsideTheAlphabetDecodeWithoutError) {
    AccessToken token;
    // Bytes of 128 and above behave like any other code outside the table.
    EXPECT_EQ(token.base64Decode("!!YQ"), token.base64Decode("\xC3\xA9YQ"));
    // Four bytes from outside the table decode the same as four '!'.
    EXPECT_EQ(token.base64Decode("!!!!"), token.base64Decode("\x80\xFF\x80\xFF"));
    // Control characters, whitespace and '*' mixed with alphabet characters must not make
    // decodePayload throw.
    EXPECT_NO_THROW(token.decodePayload("\x01\x7F\n\r\t -*"));
}

TEST(AccessToken, ReadsTheStoreAndDeviceClaims) {
    struct Case {
        const char* name;
        std::string payload;  // JSON text, base64url-encoded into the token
        bool storeSet, logicalSet, physicalSet;
        const char *store, *logical, *physical;
    };
    // The logical device id is taken only from a parent whose type is exactly "logical-device" and
    // that carries an id. A parent of another type, a parent without an id, or a parent that is
    // not an object leaves it unset without affecting device_id. Payloads that are not a JSON
    // object set nothing.
    const std::vector<Case> cases = {
        {"all three claims",
         R"({"sub":"x","store_id":"st-1","parent":{"type":"logical-device","id":"ld-1"},"device_id":"pd-1"})", true,
         true, true, "st-1", "ld-1", "pd-1"},
        {"parent is a store", R"({"store_id":"st-1","parent":{"type":"store","id":"st-9"},"device_id":"pd-1"})", true,
         false, true, "st-1", "", "pd-1"},
        {"type compared with case", R"({"parent":{"type":"Logical-Device","id":"ld-1"}})", false, false, false, "", "",
         ""},
        {"parent without id", R"({"parent":{"type":"logical-device"},"device_id":"pd-1"})", false, false, true, "", "",
         "pd-1"},
        {"parent that is not an object", R"({"parent":"ld-1","device_id":"pd-1"})", false, false, true, "", "", "pd-1"},
        {"no claims", R"({"exp":1})", false, false, false, "", "", ""},
        {"payload that is not JSON", "not json", false, false, false, "", "", ""},
        {"payload that is a JSON array", R"(["store_id"])", false, false, false, "", "", ""},
    };
    // Each token twice in a row: the second decode reuses the kept claims.
    for (int pass = 0; pass < 2 * static_cast<int>(cases.size()); ++pass) {
        // pass / 2 picks each case twice in a row: passes 0 and 1 use the first case, passes 2 and
        // 3 the second.
        const Case& c = cases[static_cast<size_t>(pass / 2)];
        SCOPED_TRACE(c.name);
        AccessToken token;
        token.decodeJWT(jwtWithPayload(c.payload));
        EXPECT_EQ(c.storeSet, token.storeIdIsSet);
        EXPECT_EQ(c.logicalSet, token.logicalDeviceIdIsSet);
        EXPECT_EQ(c.physicalSet, token.physicalDeviceIdIsSet);
        EXPECT_EQ(c.store, token.storeId);
        EXPECT_EQ(c.logical, token.logicalDeviceId);
        EXPECT_EQ(c.physical, token.physicalDeviceId);
    }
}

TEST(AccessToken, NeedsTwoDotsAndIgnoresTheRest) {
    const std::string payload = base64Url(R"({"store_id":"st-1"})");
    // Each rejected text has fewer than two dots.
    for (const std::string& bad : {std::string(""), std::string("abc"), "h." + payload, payload + "."}) {
        SCOPED_TRACE(bad);
        try {
            AccessToken().decodeJWT(bad);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("Invalid JWT format", e.what());
        }
    }
    // Text after the second dot is ignored and an empty header is accepted; only the part between
    // the first two dots is read.
    for (const std::string& good : {"h." + payload + ".", "h." + payload + ".sig.more.dots", "." + payload + "."}) {
        SCOPED_TRACE(good);
        AccessToken token;
        token.decodeJWT(good);
        EXPECT_EQ("st-1", token.storeId);
    }
    AccessToken empty;
    empty.decodeJWT("h..s");  // an empty payload decodes to nothing
    EXPECT_FALSE(empty.storeIdIsSet || empty.logicalDeviceIdIsSet || empty.physicalDeviceIdIsSet);
}

TEST(AccessToken, LogsTheClaimsButNeverTheToken) {
    // Captures records up to level 6, so the decode's detail records are included.
    zeltest::LogCapture log(6);
    const std::string claims = R"({"store_id":"st-1","device_id":"pd-1"})";
    const std::string jwt = jwtWithPayload(claims);
    AccessToken().decodeJWT(jwt);
    AccessToken().decodeJWT(jwt);  // kept claims: the same records again
    int decodedRecords = 0;
    int base64Records = 0;
    for (const auto& record : log.records()) {
        // Only records whose text starts with "4 " are counted.
        if (record.rfind("4 ", 0) != 0) continue;
        if (record.find("decodedPayload " + claims) != std::string::npos) ++decodedRecords;
        if (record.find("base64Decode") != std::string::npos) ++base64Records;
    }
    // One decodedPayload record and one base64Decode record per decode, the second decode with
    // kept claims included.
    EXPECT_EQ(2, decodedRecords);
    EXPECT_EQ(2, base64Records);
    for (const auto& record : log.records()) {
        // Neither the whole token nor its signature segment may appear in any record, at any
        // level.
        EXPECT_EQ(std::string::npos, record.find(jwt)) << record;
        EXPECT_EQ(std::string::npos, record.find("c2lnbmF0dXJl")) << record;
    }
}

TEST(AccessToken, MapsItsOwnJsonRecord) {
    AccessToken fresh;
    EXPECT_EQ("{}", fresh.toStdString());

    AccessToken record;
    // Only the camelCase keys of its own record are read; store_id here is ignored.
    record.initFromStdString(R"({"physicalDeviceId":"pd","storeId":"st","logicalDeviceId":"ld","store_id":"x"})");
    EXPECT_TRUE(record.storeIdIsSet && record.logicalDeviceIdIsSet && record.physicalDeviceIdIsSet);
    // Output keys come in a fixed order, not in the input's order.
    EXPECT_EQ(R"({"storeId":"st","logicalDeviceId":"ld","physicalDeviceId":"pd"})", record.toStdString());

    AccessToken partial;
    partial.initFromStdString(R"({"storeId":"st"})");
    // Fields never set are left out of the output.
    EXPECT_EQ(R"({"storeId":"st"})", partial.toStdString());
}
