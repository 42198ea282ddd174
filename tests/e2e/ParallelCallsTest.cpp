// Calls on several threads at once, each through the exported functions to
// the simulator: a call whose answer the simulator holds back holds up no
// other call, and a callback may wait for a call made on another thread.
// Nothing here waits on a timer: the simulator tells when it holds a reply,
// and the test releases it.
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>

using zeltest::CallbackAnswer;
using Json = nlohmann::json;

namespace {

const char* const SECOND_MERCHANT = "4b3c2d1e-8f9a-4b0c-9d1e-2f3a4b5c6d7e";
const char* const CONFIGURATION_PATH = "/configuration/v1/service-configurations/devices/me/parameter-sets/computed";

CallbackAnswer searchFields(const char* merchant, const std::string& path) {
    CallbackAnswer answer;
    getSearchFields(merchant, &answer, path.c_str(), CallbackAnswer::record);
    return answer;
}

}  // namespace

class ParallelCalls : public zeltest::ServiceCallTest {};

TEST_F(ParallelCalls, HeldCallHoldsUpNoOtherCall) {
    const std::string other = sim().makeAppDir();
    // Tokens first, so that each call below is one service exchange.
    ASSERT_EQ(EC_NO_ERROR, searchFields(MERCHANT, appDir_).code);
    ASSERT_EQ(EC_NO_ERROR, searchFields(SECOND_MERCHANT, appDir_).code);
    ASSERT_EQ(EC_NO_ERROR, searchFields(MERCHANT, other).code);

    sim().script(
        {{"host", "api"}, {"method", "POST"}, {"path", CONFIGURATION_PATH}, {"fault", "hold"}, {"passThrough", true}});
    CallbackAnswer held;
    std::atomic<bool> returned{false};
    std::thread holder([&] {
        getDeviceConfigurations(MERCHANT, "{}", &held, path(), CallbackAnswer::record);
        returned = true;
    });
    ASSERT_TRUE(sim().waitHeld(1));

    const struct {
        const char* name;
        CallbackAnswer answer;
    } meanwhile[] = {
        {"another merchant", searchFields(SECOND_MERCHANT, appDir_)},
        {"the same merchant", searchFields(MERCHANT, appDir_)},
        {"another path", searchFields(MERCHANT, other)},
        {"getMerchants",
         [&] {
             CallbackAnswer answer;
             getMerchants(&answer, path(), CallbackAnswer::record);
             return answer;
         }()},
    };
    for (const auto& m : meanwhile) {
        EXPECT_EQ(1, m.answer.calls) << m.name;
        EXPECT_EQ(EC_NO_ERROR, m.answer.code) << m.name << ": " << m.answer.message;
    }
    EXPECT_FALSE(returned.load());

    EXPECT_EQ(1u, sim().release());
    holder.join();
    EXPECT_EQ(1, held.calls);
    EXPECT_EQ(EC_NO_ERROR, held.code) << held.message;
    EXPECT_TRUE(Json::parse(held.message, nullptr, false).is_object()) << held.message;
}

// A callback that hands work to another thread and waits for it, as one that
// posts to the application's UI thread would, while that thread calls the
// library.
TEST_F(ParallelCalls, CallbackMayWaitForACallOnAnotherThread) {
    struct Outer {
        CallbackAnswer own;
        CallbackAnswer fromOtherThread;
        std::string path;
    } outer;
    outer.path = appDir_;
    getSearchFields(MERCHANT, &outer, path(), [](void* context, ErrorCode code, const char* message) {
        auto* o = static_cast<Outer*>(context);
        CallbackAnswer::record(&o->own, code, message);
        std::thread([o] { getMerchants(&o->fromOtherThread, o->path.c_str(), CallbackAnswer::record); }).join();
    });
    EXPECT_EQ(1, outer.own.calls);
    EXPECT_EQ(EC_NO_ERROR, outer.own.code) << outer.own.message;
    EXPECT_EQ(1, outer.fromOtherThread.calls);
    EXPECT_EQ(EC_NO_ERROR, outer.fromOtherThread.code) << outer.fromOtherThread.message;
}
