// Device registration and token refresh as a caller sees them: through
// getDeviceConfigurations of the shared library, against the simulator.
#include "LogCapture.h"
#include "ScratchDir.h"
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <sys/time.h>

#include <string>
#include <vector>

namespace {

using zeltest::CallbackAnswer;
using Json = nlohmann::json;

long long nowMillis() {
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    return static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

class DeviceTokenTest : public zeltest::ServiceCallTest {
protected:
    CallbackAnswer configuration() const {
        CallbackAnswer answer;
        getDeviceConfigurations(MERCHANT, "{}", &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(1, answer.calls);
        return answer;
    }

    std::string tokenFile() const { return appDir_ + "/ZEL_TMP/p720_services.json"; }
    Json storedEntry() const { return Json::parse(zeltest::readFile(tokenFile()))[MERCHANT]; }
    void store(const Json& entry) const { zeltest::writeFile(tokenFile(), Json{{MERCHANT, entry}}.dump()); }

    // "METHOD last-path-segment" of each request the authentication host received.
    static std::vector<std::string> authExchanges() {
        std::vector<std::string> seen;
        for (const Json& r : sim().requests("auth")) {
            const std::string p = r["path"];
            seen.push_back(r["method"].get<std::string>() + " " + p.substr(p.rfind('/') + 1));
        }
        return seen;
    }

    static void scriptAuth(const std::string& operation, const Json& reply) {
        Json script = reply;
        script["host"] = "auth";
        script["method"] = "POST";
        script["path"] = std::string("/device-authentication/v1/p720/merchants/") + MERCHANT + operation;
        sim().script(script);
    }
};

TEST_F(DeviceTokenTest, RegistersOnceRefreshesNearExpiryAndRegistersAgainWhenRefused) {
    zeltest::LogCapture log(6);

    // First call: nothing stored, so a refresh with nothing to refresh is refused and the device registers.
    ASSERT_EQ(EC_NO_ERROR, configuration().code);
    EXPECT_EQ((std::vector<std::string>{"POST token", "POST device-registration"}), authExchanges());
    Json entry = storedEntry();
    EXPECT_EQ("Bearer " + entry["accessToken"].get<std::string>(), header(lastApiRequest(), "Authorization"));
    EXPECT_EQ(0700, zeltest::fileMode(appDir_ + "/ZEL_TMP"));
    EXPECT_EQ(0600, zeltest::fileMode(tokenFile()));

    // Within the token's life the authentication host hears nothing.
    sim().clearRequests();
    ASSERT_EQ(EC_NO_ERROR, configuration().code);
    EXPECT_TRUE(authExchanges().empty());

    // 30 seconds left: a refresh; the file keeps the refresh token and client identifier.
    entry["expiryTimeMillis"] = nowMillis() + 30000;
    store(entry);
    ASSERT_EQ(EC_NO_ERROR, configuration().code);
    EXPECT_EQ((std::vector<std::string>{"POST token"}), authExchanges());
    const Json refreshed = storedEntry();
    EXPECT_NE(entry["accessToken"], refreshed["accessToken"]);
    EXPECT_EQ(entry["refreshToken"], refreshed["refreshToken"]);
    EXPECT_EQ(entry["clientId"], refreshed["clientId"]);
    EXPECT_EQ("Bearer " + refreshed["accessToken"].get<std::string>(), header(lastApiRequest(), "Authorization"));

    // A refused refresh: the device registers again and the file takes all four new values.
    Json revoked = refreshed;
    revoked["expiryTimeMillis"] = 0;
    revoked["refreshToken"] = "revoked-refresh-token";
    store(revoked);
    sim().clearRequests();
    ASSERT_EQ(EC_NO_ERROR, configuration().code);
    EXPECT_EQ((std::vector<std::string>{"POST token", "POST device-registration"}), authExchanges());
    EXPECT_NE("revoked-refresh-token", storedEntry()["refreshToken"]);

    // No token the simulator issued, nor any refresh token, is in any record.
    std::vector<std::string> secrets{"revoked-refresh-token"};
    const Json state = sim().state();
    for (const Json& t : state["tokens"]) secrets.push_back(t["accessToken"]);
    for (const Json& r : state["registrations"]) secrets.push_back(r["refreshToken"]);
    ASSERT_GE(secrets.size(), 5u);
    for (const std::string& line : log.records()) {
        for (const std::string& secret : secrets) EXPECT_EQ(std::string::npos, line.find(secret)) << line;
    }
    EXPECT_TRUE(log.contains(3, "Error obtaining access token: "));
}

TEST_F(DeviceTokenTest, AuthenticationFailuresReachTheCallerAsOneRecord) {
    // Refresh and registration both refused: the record carries the registration's envelope.
    scriptAuth("/token", {{"status", 401}, {"body", {{"error", "invalid_grant"}}}});
    scriptAuth("/device-registration", {{"status", 401}, {"body", {{"error", "unknown_device"}}}});
    CallbackAnswer answer = configuration();
    expectRecord(answer, "DeviceAuthenticationException", 4);
    const Json envelope = Json::parse(answer.json()["message"].get<std::string>(), nullptr, false);
    EXPECT_EQ(3, envelope["code"]) << answer;
    EXPECT_EQ(401, envelope["statusCode"]) << answer;
    EXPECT_EQ(R"({"error":"unknown_device"})", envelope["body"]) << answer;

    // The service cannot be reached.
    sim().script({{"host", "auth"}, {"fault", "close"}, {"times", -1}});
    answer = configuration();
    sim().control("DELETE", "/control/scripts");
    expectRecord(answer, "DeviceAuthenticationException", 4);
    EXPECT_EQ("Failed to get access token", answer.json()["message"]) << answer;

    // A registration that hands out an empty access token.
    scriptAuth("/token", {{"status", 401}, {"body", ""}});
    scriptAuth("/device-registration",
               {{"status", 201}, {"body", {{"access_token", ""}, {"expires_in", 300}, {"client_id", "c"}}}});
    answer = configuration();
    expectRecord(answer, "DeviceAuthenticationException", 4);
    EXPECT_EQ("Authorization header is missing", answer.json()["message"]) << answer;

    // Without a token the configuration service was never asked.
    EXPECT_TRUE(apiRequests().empty());
}

}  // namespace
