/*
 * Tests the JSON records of device registration, token refresh and transaction devices through
 * checkRecordCases, where each case pairs an input document, a check of the parsed fields and the
 * text expected when it is written back. The cases show that enumerated members read as their
 * single value whatever the input holds, that unknown members are dropped, and that output follows
 * field order rather than input order. Members whose IsSet flag is false are left out.
 */
#include "tarvex/zelconnector/models/DeviceResourceWrite.h"
#include "tarvex/zelconnector/models/GetTokenResource.h"
#include "tarvex/zelconnector/models/GetTokenResponse.h"
#include "tarvex/zelconnector/models/OfflineAccessScope.h"
#include "tarvex/zelconnector/models/RegisterDeviceResponse.h"

#include "RecordCases.h"

#include <gtest/gtest.h>

using namespace tarvex::zelconnector::models;

TEST(OfflineAccessScope, AnyValueReadsAsOfflineAccess) {
    // Any value, even a number, sets valueIsSet and reads as OfflineAccess, which is written as
    // the enumerator's name rather than the text offline_access; only an absent value leaves the
    // flag clear.
    zeltest::checkRecordCases<OfflineAccessScope>({
        {"platform text", R"({"value":"offline_access"})",
         [](const OfflineAccessScope& s) {
             EXPECT_TRUE(s.valueIsSet);
             EXPECT_EQ(OfflineAccess, s.value);
         },
         R"({"value":"OfflineAccess"})"},
        {"not even text", R"({"value":7})", [](const OfflineAccessScope& s) { EXPECT_TRUE(s.valueIsSet); },
         R"({"value":"OfflineAccess"})"},
        {"no value", R"({"other":"x"})", [](const OfflineAccessScope& s) { EXPECT_FALSE(s.valueIsSet); }, "{}"},
    });
    // A constructed scope writes the same text as a parsed one.
    EXPECT_EQ(R"({"value":"OfflineAccess"})", OfflineAccessScope(OfflineAccess).toStdString());
}

TEST(RegisterDeviceResponse, MapsTheRegistrationAnswer) {
    zeltest::checkRecordCases<RegisterDeviceResponse>({
        {"complete answer with an unknown member",
         R"({"access_token":"at","expires_in":300,"token_type":"bearer","client_id":"cl","refresh_token":"rt",)"
         R"("scope":{"value":"offline_access"},"refresh_expires_in":1800,"not-before-policy":0})",
         [](const RegisterDeviceResponse& r) {
             // All seven known members are set; not-before-policy is not one of them and is
             // missing from the text written back.
             EXPECT_TRUE(r.accessTokenIsSet && r.expiresInIsSet && r.tokenTypeIsSet && r.clientIdIsSet &&
                         r.refreshTokenIsSet && r.scopeIsSet && r.refreshExpiresInIsSet);
             EXPECT_EQ("at", r.accessToken);
             EXPECT_EQ(300, r.expiresIn);
             // A token_type of bearer in lower case reads as Bearer and is written with a capital
             // letter.
             EXPECT_EQ(Bearer, r.tokenType);
             EXPECT_EQ("cl", r.clientId);
             EXPECT_EQ("rt", r.refreshToken);
             EXPECT_TRUE(r.scope.valueIsSet);
             EXPECT_EQ(1800, r.refreshExpiresIn);
         },
         R"({"access_token":"at","expires_in":300,"token_type":"Bearer","client_id":"cl","refresh_token":"rt",)"
         R"("scope":{"value":"OfflineAccess"},"refresh_expires_in":1800})"},
        {"members in another order are written in field order",
         R"({"refresh_token":"rt","client_id":"cl","expires_in":60,"access_token":"at"})",
         [](const RegisterDeviceResponse& r) {
             // An absent number reads as 0 with its flag clear and is not written.
             EXPECT_FALSE(r.refreshExpiresInIsSet);
             EXPECT_EQ(0, r.refreshExpiresIn);
             EXPECT_FALSE(r.tokenTypeIsSet);
             EXPECT_FALSE(r.scopeIsSet);
         },
         R"({"access_token":"at","expires_in":60,"client_id":"cl","refresh_token":"rt"})"},
        {"any token type reads as Bearer", R"({"token_type":"MAC"})",
         [](const RegisterDeviceResponse& r) {
             // Like the scope, the token type has one value, so even MAC reads as Bearer.
             EXPECT_TRUE(r.tokenTypeIsSet);
             EXPECT_EQ(Bearer, r.tokenType);
         },
         R"({"token_type":"Bearer"})"},
        {"scope that is not an object is not read", R"({"scope":"offline_access"})",
         [](const RegisterDeviceResponse& r) { EXPECT_FALSE(r.scopeIsSet); }, "{}"},
        {"empty scope object is read and written back empty", R"({"scope":{}})",
         [](const RegisterDeviceResponse& r) {
             // An object with no value sets the record's scopeIsSet but not the scope's
             // valueIsSet, and it is written back as an empty object; a scope given as text is not
             // read at all.
             EXPECT_TRUE(r.scopeIsSet);
             EXPECT_FALSE(r.scope.valueIsSet);
         },
         R"({"scope":{}})"},
    });
    RegisterDeviceResponse built("at", 300, Bearer, "cl", "rt");
    // The five-argument constructor sets the five members it takes and leaves scope and
    // refresh_expires_in unset, so neither is written.
    EXPECT_FALSE(built.scopeIsSet || built.refreshExpiresInIsSet);
    EXPECT_EQ(R"({"access_token":"at","expires_in":300,"token_type":"Bearer","client_id":"cl","refresh_token":"rt"})",
              built.toStdString());
}

TEST(GetTokenResponse, MapsTheRefreshAnswer) {
    zeltest::checkRecordCases<GetTokenResponse>({
        {"complete answer",
         R"({"scope":{"value":"x"},"token_type":"Bearer","expires_in":120,"access_token":"at2","refresh_token":"ignored"})",
         [](const GetTokenResponse& r) {
             // GetTokenResponse has no refresh token member, so the one in the input is dropped on
             // writing.
             EXPECT_TRUE(r.accessTokenIsSet && r.expiresInIsSet && r.tokenTypeIsSet && r.scopeIsSet);
             EXPECT_EQ("at2", r.accessToken);
             EXPECT_EQ(120, r.expiresIn);
         },
         R"({"access_token":"at2","expires_in":120,"token_type":"Bearer","scope":{"value":"OfflineAccess"}})"},
        {"no access token", R"({"expires_in":120})",
         [](const GetTokenResponse& r) {
             EXPECT_FALSE(r.accessTokenIsSet);
             // An absent access token reads as the empty string.
             EXPECT_EQ("", r.accessToken);
         },
         R"({"expires_in":120})"},
    });
    // Constructed without a scope, the response writes only three members.
    EXPECT_EQ(R"({"access_token":"at","expires_in":300,"token_type":"Bearer"})",
              GetTokenResponse("at", 300, Bearer).toStdString());
}

TEST(GetTokenResource, WritesScopeBeforeTokenType) {
    zeltest::checkRecordCases<GetTokenResource>({
        {"complete document", R"({"token_type":"x","scope":{"value":"v"},"expires_in":5,"access_token":"a"})",
         [](const GetTokenResource& r) {
             // Unlike GetTokenResponse, this record writes scope before token_type, whatever order
             // the input has.
             EXPECT_TRUE(r.accessTokenIsSet && r.expiresInIsSet && r.scopeIsSet && r.tokenTypeIsSet);
             EXPECT_EQ(5, r.expiresIn);
         },
         R"({"access_token":"a","expires_in":5,"scope":{"value":"OfflineAccess"},"token_type":"Bearer"})"},
    });
}

TEST(DeviceResourceWrite, MapsTheTransactionDevice) {
    zeltest::checkRecordCases<DeviceResourceWrite>({
        {"all eight members, in reverse order",
         R"({"physicalDeviceSerialNumber":"sn","manufacturer":"m","logicalDeviceType":"t",)"
         R"("logicalDeviceReference":"ref","logicalDeviceName":"n","deviceModel":"dm","physicalDeviceId":"p",)"
         R"("logicalDeviceId":"l"})",
         [](const DeviceResourceWrite& d) {
             // Each member is matched by its own name, not by position, since the input lists them
             // in reverse.
             EXPECT_EQ("l", d.logicalDeviceId);
             EXPECT_EQ("p", d.physicalDeviceId);
             EXPECT_EQ("dm", d.deviceModel);
             EXPECT_EQ("n", d.logicalDeviceName);
             EXPECT_EQ("ref", d.logicalDeviceReference);
             EXPECT_EQ("t", d.logicalDeviceType);
             EXPECT_EQ("m", d.manufacturer);
             EXPECT_EQ("sn", d.physicalDeviceSerialNumber);
         },
         R"({"logicalDeviceId":"l","physicalDeviceId":"p","deviceModel":"dm","logicalDeviceName":"n",)"
         R"("logicalDeviceReference":"ref","logicalDeviceType":"t","manufacturer":"m","physicalDeviceSerialNumber":"sn"})"},
        {"caller's device without identifiers", R"({"manufacturer":"m"})",
         [](const DeviceResourceWrite& d) { EXPECT_FALSE(d.logicalDeviceIdIsSet || d.physicalDeviceIdIsSet); },
         R"({"manufacturer":"m"})"},
    });
    // This record is built by hand: setting a value alone does not get it written, because the
    // IsSet flag decides, so the other six members stay out.
    DeviceResourceWrite ids;
    ids.logicalDeviceId = "l";
    ids.physicalDeviceId = "p";
    ids.logicalDeviceIdIsSet = ids.physicalDeviceIdIsSet = true;
    EXPECT_EQ(R"({"logicalDeviceId":"l","physicalDeviceId":"p"})", ids.toStdString());
}
