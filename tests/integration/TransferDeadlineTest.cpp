// The transport's time limits: defaults, upload allowance and the call's
// deadline as the call context keeps it. That deadline ending an exchange in
// the HTTP client: HttpTransport.CallDeadlineEndsATransferBeforeItsOwnLimits.
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

using std::chrono::milliseconds;
using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::http::TransferDeadline;

namespace {

using Limits = tarvex::zelconnector::http::TransferLimits;

TEST(TransferDeadline, DefaultsAndUploadAllowance) {
    const Limits limits;
    EXPECT_EQ(120000, limits.exchangeTimeoutMs);
    EXPECT_EQ(300000, limits.callTimeoutMs);
    EXPECT_EQ(30000, limits.connectTimeoutMs);
    EXPECT_EQ(1, limits.lowSpeedBytesPerSecond);
    EXPECT_EQ(60, limits.lowSpeedTimeSeconds);

    const struct {
        std::size_t bytes;
        long long allowanceMs;
    } cases[] = {{0, 0}, {1, 1000}, {4096, 1000}, {4097, 2000}, {1024 * 1024, 256000}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.allowanceMs, TransferDeadline::uploadAllowance(c.bytes, limits).count()) << c.bytes;
    }
}

}  // namespace

// The call's deadline counts from its start, under the call limit of its
// context's limits, and moves by the allowance of each file the call uploads.
TEST(TransferDeadline, TheCallContextKeepsTheCallsDeadline) {
    const auto before = CallContext::Clock::now();
    CallContext call;
    const auto after = CallContext::Clock::now();
    EXPECT_GE(call.deadline(), before + milliseconds(300000));
    EXPECT_LE(call.deadline(), after + milliseconds(300000));
    const auto first = call.deadline();
    call.addUpload(8192);
    EXPECT_EQ(first + milliseconds(2000), call.deadline());
    call.addUpload(1);
    EXPECT_EQ(first + milliseconds(3000), call.deadline());
    EXPECT_EQ(1000 + 3000, call.remaining(first - milliseconds(1000)).count());
}
