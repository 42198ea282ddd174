// The transport's time limits: defaults, upload allowance, the call's deadline and
// the limits set on a transfer.
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

using std::chrono::milliseconds;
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

TEST(TransferDeadline, CallDeadlineBoundsEveryExchange) {
    const auto start = TransferDeadline::Clock::now();
    const TransferDeadline deadline(Limits(), 8192, start);
    EXPECT_EQ(start + milliseconds(302000), deadline.at());
    EXPECT_EQ(302000, deadline.remaining(start).count());
    // An exchange gets its own limit plus the allowance of what it sends ...
    EXPECT_EQ(120000, deadline.exchangeLimit(0, start).count());
    EXPECT_EQ(122000, deadline.exchangeLimit(8192, start).count());
    // ... cut to what is left of the call, and never 0 (which libcurl reads as no limit).
    EXPECT_EQ(2000, deadline.exchangeLimit(0, start + milliseconds(300000)).count());
    EXPECT_EQ(1, deadline.exchangeLimit(0, start + milliseconds(400000)).count());
    EXPECT_TRUE(deadline.expired(start + milliseconds(302000)));
    EXPECT_FALSE(deadline.expired(start + milliseconds(301999)));

    TransferDeadline later(Limits(), 0, start);
    later.addUpload(4096 * 3);
    EXPECT_EQ(start + milliseconds(303000), later.at());
}

TEST(TransferDeadline, ScopeGivesTheCallItsDeadlineAndNestedCallsKeepIt) {
    Limits shortened;
    shortened.callTimeoutMs = 900;
    const auto before = TransferDeadline::Clock::now();
    {
        TransferDeadline::Scope call;
        const auto outer = TransferDeadline::forCall(shortened).at();
        EXPECT_GE(outer, before + milliseconds(900));
        {
            TransferDeadline::Scope nested;
            EXPECT_EQ(outer, TransferDeadline::forCall(shortened).at());
            TransferDeadline::addCallUpload(4096);
        }
        EXPECT_EQ(outer + milliseconds(1000), TransferDeadline::forCall(shortened).at());
    }
    // Outside a call the deadline starts when asked.
    const auto later = TransferDeadline::Clock::now();
    EXPECT_GE(TransferDeadline::forCall(shortened).at(), later + milliseconds(900));
}

TEST(TransferDeadline, AppliesItsLimitsToATransfer) {
    // A listening socket nobody serves: the connection is made, no answer ever comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(listener, 4));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

    Limits limits;
    limits.callTimeoutMs = 300;
    const TransferDeadline deadline(limits, 0, TransferDeadline::Clock::now());
    CURL* curl = curl_easy_init();
    ASSERT_NE(nullptr, curl);
    ASSERT_TRUE(deadline.apply(curl, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, curl_easy_perform(curl));
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(3000));
    curl_easy_cleanup(curl);
    ::close(listener);
}

}  // namespace
