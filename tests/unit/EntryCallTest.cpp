// The call frame of the exported functions: one callback on every path and
// no exception of any kind across the C boundary.
#include "tarvex/zelconnector/call/EntryCall.h"

#include "tarvex/zelconnector/call/ServiceFailure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::EntryCall;
using tarvex::zelconnector::RecordFailure;
using tarvex::zelconnector::ServiceFailure;
using Json = nlohmann::json;

namespace {

struct Calls {
    std::vector<std::pair<ErrorCode, std::string>> received;
    bool throwFromCallback = false;
};

void record(void* context, ErrorCode code, const char* message) {
    auto* calls = static_cast<Calls*>(context);
    calls->received.emplace_back(code, message);
    if (calls->throwFromCallback) {
        throw std::runtime_error("thrown by the application");
    }
}

Calls runFrame(const std::function<void(EntryCall&)>& body, bool throwFromCallback = false) {
    Calls calls;
    calls.throwFromCallback = throwFromCallback;
    EntryCall call("operation", &calls, record);
    EXPECT_NO_THROW(call.run([&] { body(call); }));
    return calls;
}

const std::string RECORD = R"({"name":"TransactionsClientException","code":404,"message":"gone"})";

// The type of the failure, not the look of its text, tells a record from a
// plain message: a record's text thrown as a plain runtime_error is a message.
TEST(EntryCall, EveryEscapingExceptionBecomesOneCode15Record) {
    const struct {
        const char* name;
        std::function<void()> thrower;
        std::string message;  // expected record message; empty: the text passes unchanged
    } cases[] = {
        {"error record", [] { throw RecordFailure(RECORD); }, ""},
        {"service failure", [] { throw ServiceFailure(RECORD, R"({"code":3,"statusCode":404})"); }, ""},
        {"record text as a plain runtime_error", [] { throw std::runtime_error(RECORD); }, RECORD},
        {"plain runtime_error", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
        {"invalid_argument", [] { throw std::invalid_argument("Invalid JWT format"); }, "Invalid JWT format"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        {"JSON that is no record", [] { throw std::runtime_error("[1,2]"); }, "[1,2]"},
        {"not an exception", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        Calls calls = runFrame([&](EntryCall&) { c.thrower(); });
        ASSERT_EQ(calls.received.size(), 1u) << c.name;
        EXPECT_EQ(calls.received[0].first, EC_EXCEPTION) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(calls.received[0].second, RECORD);
        } else {
            EXPECT_EQ(Json::parse(calls.received[0].second),
                      (Json{{"name", "Exception"}, {"code", 15}, {"message", c.message}}))
                << c.name;
        }
    }
}

TEST(EntryCall, ACallbackThatThrowsIsCalledOnceAndNothingEscapes) {
    Calls calls = runFrame([](EntryCall& call) { call.succeed("ok"); }, true);
    ASSERT_EQ(calls.received.size(), 1u);
    EXPECT_EQ(calls.received[0].first, EC_NO_ERROR);
}

TEST(EntryCall, ABodyWithoutResultStillAnswersOnce) {
    Calls calls = runFrame([](EntryCall&) {});
    ASSERT_EQ(calls.received.size(), 1u);
    EXPECT_EQ(calls.received[0].first, EC_EXCEPTION);
}

TEST(EntryCall, ANullCallbackReturnsAtOnce) {
    bool ran = false;
    EntryCall call("operation", nullptr, nullptr);
    call.run([&] { ran = true; });
    EXPECT_FALSE(ran);
}

// Calls on several threads run one at a time, and a callback that makes
// another call on its own thread (the lock is recursive) does not deadlock.
// The frame holds no lock while the work runs: a call whose work waits for a
// call made on another thread sees it answered (calls run one at a time
// would wait for each other for ever). A call made from inside the work, on
// the same thread, answers too.
TEST(EntryCall, WorkMayWaitForCallsOnOtherThreads) {
    std::promise<void> otherAnswered;
    std::future<void> answered = otherAnswered.get_future();
    std::thread other;
    Calls calls = runFrame([&](EntryCall& call) {
        other = std::thread([&] {
            Calls otherCalls = runFrame([](EntryCall& otherCall) { otherCall.succeed("other"); });
            if (otherCalls.received.size() == 1) otherAnswered.set_value();
        });
        const bool inTime = answered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        Calls inner = runFrame([](EntryCall& innerCall) { innerCall.succeed("inner"); });
        call.succeed(inTime && inner.received.size() == 1 ? "ok" : "blocked");
    });
    other.join();
    ASSERT_EQ(1u, calls.received.size());
    EXPECT_EQ("ok", calls.received[0].second);
}

// The callback comes once the work is over, with the first outcome decided,
// and may itself wait for a call on another thread.
TEST(EntryCall, CallbackComesAfterTheWorkAndMayWaitForOtherThreads) {
    struct Seen {
        bool workDone = false;
        bool doneWhenCalled = false;
        int otherAnswers = 0;
        int calls = 0;
    } seen;
    EntryCall call("operation", &seen, [](void* context, ErrorCode, const char*) {
        auto* s = static_cast<Seen*>(context);
        ++s->calls;
        s->doneWhenCalled = s->workDone;
        std::thread([s] {
            s->otherAnswers = static_cast<int>(runFrame([](EntryCall& c) { c.succeed("x"); }).received.size());
        }).join();
    });
    call.run([&] {
        call.succeed("first");
        call.reject(EC_INVALID_PARAMETERS, "second");
        seen.workDone = true;
    });
    EXPECT_EQ(1, seen.calls);
    EXPECT_TRUE(seen.doneWhenCalled);
    EXPECT_EQ(1, seen.otherAnswers);
}

}  // namespace
