// A server that sends its answer one byte at a time stays above the stall
// rule for ever; the exchange's total limit and the call's deadline end the
// call anyway. The limits are shortened through the context.
#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"
#include "tarvex/zelconnector/P720Context.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::TransferLimits;
using zeltest::CallbackAnswer;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const char* const MERCHANT = "6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c";

}  // namespace

TEST(Deadlines, TricklingAnswerEndsByTheDeadline) {
    PlatformSim& sim = PlatformSimEnvironment::sim();
    const struct {
        const char* name;
        const char* method;
        const char* path;
        long exchangeMs;
        long callMs;
        double boundSeconds;  // the limit that ends it, with room for the machine
        std::function<void(const std::string&, CallbackAnswer&)> call;
    } cases[] = {
        // A POST without a key that may have arrived: one exchange, ended by its own limit.
        {"configuration, one exchange", "POST", "/configuration/", 1500, 60000, 1.5 + 2,
         [](const std::string& path, CallbackAnswer& answer) {
             getDeviceConfigurations(MERCHANT, "{}", &answer, path.c_str(), CallbackAnswer::record);
         }},
        // A GET is repeated after a time-out, until the call's deadline.
        {"search fields, repeated", "GET", "/transaction/", 1500, 2500, 2.5 + 2,
         [](const std::string& path, CallbackAnswer& answer) {
             getSearchFields(MERCHANT, &answer, path.c_str(), CallbackAnswer::record);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.reset();
        const std::string appDir = sim.makeAppDir();
        CallbackAnswer primed;
        getSearchFields(MERCHANT, &primed, appDir.c_str(), CallbackAnswer::record);  // the token first
        ASSERT_EQ(EC_NO_ERROR, primed.code) << primed;

        TransferLimits limits;
        limits.exchangeTimeoutMs = c.exchangeMs;
        limits.callTimeoutMs = c.callMs;
        P720Context::getInstance(appDir)->setTransferLimits(limits);
        sim.script({{"host", "api"},
                    {"method", c.method},
                    {"path", c.path},
                    {"fault", "trickle"},
                    {"byteDelayMs", 900},
                    {"passThrough", true},
                    {"times", -1}});

        CallbackAnswer answer;
        const auto start = std::chrono::steady_clock::now();
        c.call(appDir, answer);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sim.reset();

        EXPECT_EQ(1, answer.calls);
        EXPECT_EQ(EC_EXCEPTION, answer.code) << answer;
        const Json record = Json::parse(answer.message, nullptr, false);
        EXPECT_EQ("Exception", record.value("name", "")) << answer;
        EXPECT_NE(std::string::npos, record.value("message", "").find("\"statusCode\":28")) << answer;
        EXPECT_LT(seconds, c.boundSeconds);
        EXPECT_GT(seconds, c.exchangeMs / 1000.0 - 0.2);
    }
}
