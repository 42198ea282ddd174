// getDeviceConfigurations through the shared library against the simulator.
#include "ServiceCallTest.h"
#include "zel_connector.h"

namespace {

using zeltest::CallbackAnswer;

// Every test here gets its simulator set-up from ServiceCallTest; get wraps the exported call so a
// test reads one CallbackAnswer. The tests read that answer as soon as get returns, so they rely
// on the callback having run by then.
class DeviceConfigurationTest : public zeltest::ServiceCallTest {
protected:
    CallbackAnswer get(const char* merchantId, const char* message, const char* appPath) {
        CallbackAnswer answer;
        getDeviceConfigurations(merchantId, message, &answer, appPath, CallbackAnswer::record);
        return answer;
    }
};

TEST_F(DeviceConfigurationTest, PostsTheMessageUnchangedAndReturnsTheComputedConfiguration) {
    // The message has a newline, odd spacing and an unknown key "x", so the byte-for-byte body
    // check below shows the library posts it as given and does not re-serialise it.
    const char* message = "{ \"parameterSets\" : [\"EMV\"],\n \"x\":1 }";
    CallbackAnswer answer = get(MERCHANT, message, path());
    ASSERT_EQ(answer.code, EC_NO_ERROR) << answer;
    EXPECT_EQ(answer.calls, 1);
    const auto result = answer.json();
    EXPECT_EQ(result["merchantId"], MERCHANT);
    EXPECT_FALSE(result["storeId"].get<std::string>().empty());

    const auto request = lastApiRequest();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/configuration/v1/service-configurations/devices/me/parameter-sets/computed");
    EXPECT_EQ(request["query"], "");
    EXPECT_EQ(request["body"], message);
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    EXPECT_EQ(header(request, "Accept"), "application/json, application/problem+json");
    // rfind with position 0 is a prefix test: it returns 0 only when the header starts with
    // "Bearer ey".
    EXPECT_EQ(header(request, "Authorization").rfind("Bearer ey", 0), 0u);
}

TEST_F(DeviceConfigurationTest, ServiceErrorsBecomeConfigurationRecords) {
    const std::string prefix = "/configuration/v1/service-configurations";
    scriptApi("POST", prefix, 404, {{"title", "Not Found"}, {"detail", "no parameter sets"}});
    CallbackAnswer clientError = get(MERCHANT, "{}", path());
    // The record's message holds the service's problem body as a JSON string, so it is parsed a
    // second time to reach "detail".
    expectRecord(clientError, "ConfigurationClientException", 404);
    EXPECT_EQ(nlohmann::json::parse(clientError.json()["message"].get<std::string>())["detail"], "no parameter sets");

    // A 5xx status gives the server record name instead of the client one, with the status as its
    // code.
    scriptApi("POST", prefix, 503, {{"title", "Service Unavailable"}});
    expectRecord(get(MERCHANT, "{}", path()), "ConfigurationServerException", 503);
}

}  // namespace
