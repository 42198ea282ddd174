// The transport's time limits: defaults, upload allowance, the call's deadline
// as the call context keeps it, and that deadline ending an exchange in the
// HTTP client.
#include "TransportFixture.h"
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

using std::chrono::milliseconds;
using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::http::TransferDeadline;
using tarvex::zelconnector::http::TransportFailure;
using tarvex::zelconnector::http::request::Request;
using tarvex::zelconnector::http::request::RequestMethod;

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

class TransferDeadlines : public zeltest::TransportFixture {};

// A peer that accepts the connection and never speaks: the exchange's own
// limits are long, the call's deadline ends it.
TEST_F(TransferDeadlines, TheCallsDeadlineEndsAnExchange) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(silent, 4));
    ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    writeParameters(routeTo(ntohs(address.sin_port)));

    tarvex::zelconnector::http::TransferSettings settings = context()->transferSettings();
    const auto start = std::chrono::steady_clock::now();
    settings.deadline = start + milliseconds(400);
    const std::unique_ptr<Request> request(
        Request::Builder().url("https://" + HOST + "/").method(RequestMethod::GET, "").build());
    try {
        std::unique_ptr<tarvex::zelconnector::http::response::Response> answer(
            client().execute(request.get(), settings));
        ADD_FAILURE() << "an answer from a silent peer";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(28, failure.code()) << failure.what();
        EXPECT_TRUE(failure.outcome().timedOut);
    }
    // Far below the exchange's own limits (30 s to connect, 120 s in all).
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
    ::close(silent);
}
