// The transport's time limits: defaults, upload allowance, the call's deadline and
// the limits set on a transfer.
#include "tarvex/zelconnector/http/TransferDeadline.h"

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

using Limits = TransferDeadline::Limits;

TEST(TransferDeadline, DefaultsAndUploadAllowance) {
    const Limits limits;
    EXPECT_EQ(120000, limits.exchange.count());
    EXPECT_EQ(300000, limits.call.count());
    EXPECT_EQ(30000, limits.connect.count());
    EXPECT_EQ(1, limits.lowSpeedBytesPerSecond);
    EXPECT_EQ(60, limits.lowSpeedTime.count());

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
    // 8192 bytes to upload add two units, so the call's deadline is 300000 + 2000 = 302000 ms
    // after start.
    const TransferDeadline deadline(Limits(), 8192, start);
    EXPECT_EQ(start + milliseconds(302000), deadline.at());
    EXPECT_EQ(302000, deadline.remaining(start).count());
    // An exchange gets its own limit plus the allowance of what it sends ...
    EXPECT_EQ(120000, deadline.exchangeLimit(0, start).count());
    EXPECT_EQ(122000, deadline.exchangeLimit(8192, start).count());
    // ... cut to what is left of the call, and never 0 (which libcurl reads as no limit).
    EXPECT_EQ(2000, deadline.exchangeLimit(0, start + milliseconds(300000)).count());
    // Past the deadline, the limit is 1 ms instead of a negative or zero value.
    EXPECT_EQ(1, deadline.exchangeLimit(0, start + milliseconds(400000)).count());
    // The deadline counts as expired at its exact instant, not 1 ms before.
    EXPECT_TRUE(deadline.expired(start + milliseconds(302000)));
    EXPECT_FALSE(deadline.expired(start + milliseconds(301999)));

    TransferDeadline later(Limits(), 0, start);
    // 12288 bytes are three units, so addUpload moves the deadline from 300000 to 303000 ms.
    later.addUpload(4096 * 3);
    EXPECT_EQ(start + milliseconds(303000), later.at());
}

TEST(TransferDeadline, LimitsComeFromTheEnvironmentOrATest) {
    // Takes comma-separated name=value pairs over the given base limits.
    const Limits parsed = TransferDeadline::parse(
        "exchangeMs=2000,callMs=5000,connectMs=700,lowSpeedBytes=10,lowSpeedTimeS=3,uploadAllowanceMs=5,"
        "uploadUnitBytes=100",
        Limits());
    EXPECT_EQ(2000, parsed.exchange.count());
    EXPECT_EQ(5000, parsed.call.count());
    EXPECT_EQ(700, parsed.connect.count());
    EXPECT_EQ(10, parsed.lowSpeedBytesPerSecond);
    EXPECT_EQ(3, parsed.lowSpeedTime.count());
    // With units of 100 bytes at 5 ms each, 150 bytes are two started units, giving 10 ms.
    EXPECT_EQ(10, TransferDeadline::uploadAllowance(150, parsed).count());

    // Unknown names, bad numbers and zero are skipped.
    const Limits kept = TransferDeadline::parse("callMs=0,exchangeMs=-5,connectMs=x,speed=3,,=,exchangeMs", Limits());
    EXPECT_EQ(Limits().call, kept.call);
    EXPECT_EQ(Limits().exchange, kept.exchange);
    EXPECT_EQ(Limits().connect, kept.connect);

    ASSERT_EQ(0, setenv(TransferDeadline::ENVIRONMENT_VARIABLE, "callMs=4000", 1));
    EXPECT_EQ(4000, TransferDeadline::current().call.count());
    EXPECT_EQ(120000, TransferDeadline::current().exchange.count());
    Limits shortened;
    shortened.call = milliseconds(900);
    // A value set in code takes precedence over the environment until resetCurrent, which goes
    // back to parsing the variable; once the variable is gone, the defaults return.
    TransferDeadline::setCurrent(shortened);
    EXPECT_EQ(900, TransferDeadline::current().call.count());
    // A default-constructed deadline takes the current limits.
    EXPECT_EQ(900, TransferDeadline().limits().call.count());
    TransferDeadline::resetCurrent();
    EXPECT_EQ(4000, TransferDeadline::current().call.count());
    ASSERT_EQ(0, unsetenv(TransferDeadline::ENVIRONMENT_VARIABLE));
    EXPECT_EQ(300000, TransferDeadline::current().call.count());
}

TEST(TransferDeadline, AppliesItsLimitsToATransfer) {
    // A listening socket nobody serves: the connection is made, no answer ever comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, so bind takes a free port from the kernel, and getsockname
    // reads back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The kernel completes connections into the backlog without an accept, so curl connects and
    // then waits for a reply that never comes.
    ASSERT_EQ(0, ::listen(listener, 4));
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

    Limits limits;
    limits.call = milliseconds(300);
    // With a 300 ms call limit the transfer must end in a timeout well under 3 s, far before the
    // 120000 ms exchange default could end it.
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
