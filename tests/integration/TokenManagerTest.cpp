// The token manager against the platform simulator over mutual TLS: when it
// registers, refreshes or answers from the token file, what it stores, and the
// error records it throws.
#include "LogCapture.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::TokenManager;
using tarvex::zelconnector::models::TokenData;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "5d0c8a2e-41b7-4f3a-8e6d-9c1b2a3f4e50";
const std::string OTHER_MERCHANT = "a7e3f1d9-0b2c-4d5e-8f6a-1b2c3d4e5f60";
const std::string REGISTRATION = "/device-authentication/v1/p720/merchants/" + MERCHANT + "/device-registration";
const std::string REFRESH = "/device-authentication/v1/p720/merchants/" + MERCHANT + "/token";

}  // namespace

class TokenManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
        context_ = P720Context::getInstance(appDir_);
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    // A copy, as the service facades take one for each call.
    TokenManager manager() const { return context_->tokenManager; }

    std::string tokenFile() const { return appDir_ + "/ZEL_TMP/p720_services.json"; }
    Json tokens() const { return Json::parse(zeltest::readFile(tokenFile())); }

    void storeTokens(const Json& entry) const { zeltest::writeFile(tokenFile(), Json{{MERCHANT, entry}}.dump()); }

    // The (method, path) of every request the authentication host received.
    static std::vector<std::string> authRequests() {
        std::vector<std::string> seen;
        for (const Json& r : sim().requests("auth")) {
            seen.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
        }
        return seen;
    }

    // The JSON record carried by the failure of getAccessToken.
    Json failure(const std::string& merchantId = MERCHANT) const {
        try {
            manager().getAccessToken(merchantId);
        } catch (const std::runtime_error& e) {
            return Json::parse(e.what());
        }
        ADD_FAILURE() << "getAccessToken did not fail";
        return Json();
    }

    static void script(int status, const std::string& path, const Json& body) {
        sim().script({{"host", "auth"}, {"method", "POST"}, {"path", path}, {"status", status}, {"body", body}});
    }

    std::string appDir_;
    P720Context* context_ = nullptr;
};

// The first call registers and the tokens land in a private file; the next
// call within the token's life answers from the file without any exchange.
TEST_F(TokenManagerTest, RegistersOnceThenAnswersFromTheTokenFile) {
    const std::string token = context_->getToken(MERCHANT);

    // A merchant without an entry first tries a refresh with nothing to refresh.
    EXPECT_EQ((std::vector<std::string>{"POST " + REFRESH, "POST " + REGISTRATION}), authRequests());
    const Json registration = sim().requests("auth")[1];
    EXPECT_EQ("", registration["body"]);
    EXPECT_EQ(0u, registration["headers"].count("Authorization"));

    const Json stored = tokens()[MERCHANT];
    const Json issued = sim().state()["registrations"][0];
    EXPECT_EQ(token, stored["accessToken"]);
    EXPECT_EQ(issued["clientId"], stored["clientId"]);
    EXPECT_EQ(issued["refreshToken"], stored["refreshToken"]);
    const long long lifetime = stored["expiryTimeMillis"].get<long long>() - TokenData::getCurrentTimeMillis();
    EXPECT_GT(lifetime, 3590 * 1000LL);
    EXPECT_LE(lifetime, 3600 * 1000LL);
    EXPECT_EQ(0700, zeltest::fileMode(appDir_ + "/ZEL_TMP"));
    EXPECT_EQ(0600, zeltest::fileMode(tokenFile()));

    sim().clearRequests();
    EXPECT_EQ(token, manager().getAccessToken(MERCHANT));
    EXPECT_TRUE(authRequests().empty());

    // A second merchant gets its own entry beside the first.
    const std::string other = manager().getAccessToken(OTHER_MERCHANT);
    EXPECT_NE(token, other);
    EXPECT_EQ(token, tokens()[MERCHANT]["accessToken"]);
    EXPECT_EQ(other, tokens()[OTHER_MERCHANT]["accessToken"]);
}

// 30 seconds or less left: a refresh with the stored refresh token and client
// identifier, which the file keeps beside the new access token.
TEST_F(TokenManagerTest, RefreshesWhenThirtySecondsOrLessAreLeft) {
    manager().getAccessToken(MERCHANT);
    Json entry = tokens()[MERCHANT];
    const std::string refreshToken = entry["refreshToken"];
    const std::string clientId = entry["clientId"];

    entry["expiryTimeMillis"] = TokenData::getCurrentTimeMillis() + 35000;
    storeTokens(entry);
    sim().clearRequests();
    EXPECT_EQ(entry["accessToken"], manager().getAccessToken(MERCHANT));
    EXPECT_TRUE(authRequests().empty());

    entry["expiryTimeMillis"] = TokenData::getCurrentTimeMillis() + 30000;
    storeTokens(entry);
    const std::string refreshed = manager().getAccessToken(MERCHANT);

    EXPECT_EQ((std::vector<std::string>{"POST " + REFRESH}), authRequests());
    const Json request = sim().requests("auth")[0];
    EXPECT_EQ(
        "client_id=" + clientId + "&grant_type=refresh_token&refresh_token=" + refreshToken + "&scope=offline_access",
        request["body"]);
    EXPECT_EQ("application/x-www-form-urlencoded", request["headers"]["Content-Type"]);
    EXPECT_EQ("application/json, application/problem+json", request["headers"]["Accept"]);

    const Json stored = tokens()[MERCHANT];
    EXPECT_NE(entry["accessToken"], refreshed);
    EXPECT_EQ(refreshed, stored["accessToken"]);
    EXPECT_EQ(refreshToken, stored["refreshToken"]);
    EXPECT_EQ(clientId, stored["clientId"]);
    EXPECT_GT(stored["expiryTimeMillis"].get<long long>(), TokenData::getCurrentTimeMillis() + 3590 * 1000LL);
}

TEST_F(TokenManagerTest, RejectedRefreshFallsBackToRegistration) {
    storeTokens({{"accessToken", "old-access"},
                 {"expiryTimeMillis", 0},
                 {"refreshToken", "revoked-refresh"},
                 {"clientId", "old-client"}});
    const std::string token = manager().getAccessToken(MERCHANT);

    EXPECT_EQ((std::vector<std::string>{"POST " + REFRESH, "POST " + REGISTRATION}), authRequests());
    EXPECT_EQ(401, sim().requests("auth")[0]["status"]);
    const Json stored = tokens()[MERCHANT];
    EXPECT_EQ(token, stored["accessToken"]);
    EXPECT_EQ(sim().state()["registrations"][0]["refreshToken"], stored["refreshToken"]);
    EXPECT_NE("old-client", stored["clientId"]);
}

// Every failure is one "DeviceAuthenticationException" record with code 4.
TEST_F(TokenManagerTest, FailuresBecomeDeviceAuthenticationRecords) {
    // Both exchanges rejected: the message is the registration's envelope.
    script(401, REFRESH, {{"error", "invalid_grant"}});
    script(401, REGISTRATION, {{"error", "unknown_device"}});
    Json record = failure();
    EXPECT_EQ("DeviceAuthenticationException", record["name"]);
    EXPECT_EQ(4, record["code"]);
    Json envelope = Json::parse(record["message"].get<std::string>());
    EXPECT_EQ(3, envelope["code"]);
    EXPECT_EQ(401, envelope["statusCode"]);
    EXPECT_EQ("Client error", envelope["message"]);
    EXPECT_EQ(R"({"error":"unknown_device"})", envelope["body"]);

    // A server error reports its envelope too.
    script(401, REFRESH, "");
    script(503, REGISTRATION, "maintenance");
    envelope = Json::parse(failure()["message"].get<std::string>());
    EXPECT_EQ(4, envelope["code"]);
    EXPECT_EQ(503, envelope["statusCode"]);

    // No exchange at all: the fixed message.
    sim().script({{"host", "auth"}, {"fault", "close"}, {"times", -1}});
    record = failure();
    sim().control("DELETE", "/control/scripts");
    EXPECT_EQ((Json{{"name", "DeviceAuthenticationException"}, {"code", 4}, {"message", "Failed to get access token"}}),
              record);

    // A registration that yields no access token.
    script(401, REFRESH, "");
    script(201, REGISTRATION, {{"access_token", ""}, {"expires_in", 300}, {"refresh_token", "r-123456"}});
    EXPECT_EQ(
        (Json{{"name", "DeviceAuthenticationException"}, {"code", 4}, {"message", "Authorization header is missing"}}),
        failure());
    EXPECT_TRUE(sim().control("GET", "/control/scripts").empty());
}

// Rejections that quote credentials, ours or others, leave them in neither the
// log nor the error record.
TEST_F(TokenManagerTest, CredentialsInRejectionsReachNeitherLogNorRecord) {
    zeltest::LogCapture log(6);
    const std::string ours = "our-refresh-token-4711";
    storeTokens({{"accessToken", "our-access-token-0815"},
                 {"expiryTimeMillis", 0},
                 {"refreshToken", ours},
                 {"clientId", "client-1"}});
    script(400, REFRESH, {{"detail", "refresh token " + ours + " was revoked"}, {"refresh_token", ours}});
    script(401, REGISTRATION,
           {{"access_token", "foreign-access-9"},
            {"client_secret", "foreign-secret-9"},
            {"detail", "Authorization: Bearer foreign-bearer-9"}});
    const Json record = failure();

    EXPECT_EQ("DeviceAuthenticationException", record["name"]);
    const std::string message = record["message"];
    EXPECT_NE(std::string::npos, message.find("access_token")) << message;
    bool reported = false;
    for (const std::string& line : log.records()) {
        for (const std::string& secret : {ours, std::string("our-access-token-0815"), std::string("foreign-access-9"),
                                          std::string("foreign-secret-9"), std::string("foreign-bearer-9")}) {
            EXPECT_EQ(std::string::npos, line.find(secret)) << line;
            EXPECT_EQ(std::string::npos, message.find(secret)) << message;
        }
        reported = reported || line.find("Error obtaining access token: ") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}
