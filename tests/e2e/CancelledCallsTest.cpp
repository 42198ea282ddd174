// A thread cancelled (pthread_cancel) while its call waits on the network, in
// the token exchange or in the service exchange: the thread unwinds through
// the library, which releases what the call held, and the next calls, for the
// same merchant and path, on other threads, succeed as before. Under
// AddressSanitizer the process also ends without a leak.
#include "LockProbe.h"
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using zeltest::CallbackAnswer;

namespace {

const char* const CANCELLED_MERCHANT = "3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f";

struct CancelledThread {
    std::string path;
    CallbackAnswer answer;
};

void* searchFields(void* argument) {
    auto* call = static_cast<CancelledThread*>(argument);
    getSearchFields(CANCELLED_MERCHANT, &call->answer, call->path.c_str(), CallbackAnswer::record);
    return nullptr;
}

// True when some open file holds a lock on any byte of the token file's lock file.
bool tokenFileLocked(const std::string& appDir) {
    return zeltest::bytesLocked(appDir + "/ZEL_TMP/p720_services.json.lock", 0, 0);
}

// The answer of a call on a thread of its own; a call that has not returned
// within `bound` (a lock left held) fails the test instead of hanging it.
CallbackAnswer searchFieldsWithin(const std::string& path, std::chrono::seconds bound) {
    std::packaged_task<CallbackAnswer()> task([path] {
        CallbackAnswer answer;
        getSearchFields(CANCELLED_MERCHANT, &answer, path.c_str(), CallbackAnswer::record);
        return answer;
    });
    std::future<CallbackAnswer> result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "the call after the cancelled one did not return within " << bound.count() << " s";
        return CallbackAnswer();
    }
    return result.get();
}

}  // namespace

class CancelledCalls : public zeltest::ServiceCallTest {};

// Run on its own (tests/CMakeLists.txt): a thread cancelled inside libcurl leaves
// the buffers libcurl's own frames were filling, which LeakSanitizer reports.
TEST_F(CancelledCalls, DISABLED_ThreadCancelledMidCallLeavesTheLibraryUsable) {
    const struct {
        const char* name;
        const char* host;
        bool tokenFirst;
    } cases[] = {
        {"cancelled in the token exchange", "auth", false},
        {"cancelled in the service exchange", "api", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        CancelledThread call{sim().makeAppDir(), {}};
        if (c.tokenFirst) {
            ASSERT_EQ(EC_NO_ERROR, searchFieldsWithin(call.path, std::chrono::seconds(60)).code);
        }
        sim().script({{"host", c.host}, {"fault", "hold"}, {"passThrough", true}});

        pthread_t thread;
        ASSERT_EQ(0, ::pthread_create(&thread, nullptr, searchFields, &call));
        ASSERT_TRUE(sim().waitHeld(1));
        ASSERT_EQ(0, ::pthread_cancel(thread));
        void* result = nullptr;
        ASSERT_EQ(0, ::pthread_join(thread, &result));
        EXPECT_EQ(PTHREAD_CANCELED, result);
        EXPECT_EQ(0, call.answer.calls);
        sim().release();

        EXPECT_FALSE(tokenFileLocked(call.path));
        // Two calls at once on other threads, for the merchant and path of the cancelled one.
        auto first =
            std::async(std::launch::async, [&] { return searchFieldsWithin(call.path, std::chrono::seconds(60)); });
        const CallbackAnswer second = searchFieldsWithin(call.path, std::chrono::seconds(60));
        const CallbackAnswer firstAnswer = first.get();
        EXPECT_EQ(EC_NO_ERROR, firstAnswer.code) << firstAnswer;
        EXPECT_EQ(EC_NO_ERROR, second.code) << second;
    }
}
