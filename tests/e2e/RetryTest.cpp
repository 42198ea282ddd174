// Exchanges whose outcome is unknown or transient, through the exported
// functions to the simulator: repeated when that is safe (a GET, a request
// with an idempotency key, sent again with the same key), not when a request
// without a key may have reached the service; the caller gets one result.
#include "ScratchDir.h"
#include "ServiceCallTest.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using zeltest::CallbackAnswer;
using Json = nlohmann::json;

namespace {

const char* const TRANSACTIONS = "/transaction/v1/transactions";
const char* const RECEIPTS = "/digital-receipt/v1/receipts";
const char* const TRANSACTION = R"({"amount":{"value":990,"currency":"EUR"},"type":"SALE"})";

}  // namespace

class Retries : public zeltest::ServiceCallTest {
protected:
    CallbackAnswer create() {
        CallbackAnswer answer;
        createTransaction(MERCHANT, TRANSACTION, &answer, path(), CallbackAnswer::record);
        return answer;
    }

    // The API host's requests to exactly `target` (method and path).
    static std::vector<Json> requestsTo(const std::string& method, const std::string& target) {
        std::vector<Json> found;
        for (const Json& r : apiRequests()) {
            if (r["method"] == method && r["path"] == target) found.push_back(r);
        }
        return found;
    }

    static size_t storedTransactions() { return sim().state()["transactions"][MERCHANT].size(); }
};

// The service records the transaction, then the connection drops before the
// answer. The first exchange of the path meets a fresh connection, so that
// libcurl's own resend on a dead kept connection cannot hide the loss.
TEST_F(Retries, LostAnswerIsAskedForAgainWithTheSameKey) {
    sim().script({{"host", "api"}, {"method", "POST"}, {"path", TRANSACTIONS}, {"fault", "handleThenClose"}});
    const CallbackAnswer answer = create();
    ASSERT_EQ(EC_NO_ERROR, answer.code) << answer;
    EXPECT_EQ(1, answer.calls);
    EXPECT_EQ(1u, storedTransactions());

    const std::vector<Json> sent = requestsTo("POST", TRANSACTIONS);
    ASSERT_EQ(2u, sent.size());
    const std::string key = header(sent[0], "X-ZEL-Idempotency-Key");
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key, header(sent[1], "X-ZEL-Idempotency-Key"));
}

// A busy service with Retry-After: asked again after the pause it names; one
// that stays busy gives its last answer after three attempts.
TEST_F(Retries, BusyServiceIsAskedAgainUpToThreeTimes) {
    const struct {
        const char* name;
        int busyTimes;
        const char* retryAfter;
        bool succeeds;
        size_t attempts;
    } cases[] = {
        {"busy once", 1, "1", true, 2},
        {"busy for good", 3, "0", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        appDir_ = sim().makeAppDir();
        sim().script({{"host", "api"},
                      {"method", "POST"},
                      {"path", TRANSACTIONS},
                      {"status", 503},
                      {"headers", {{"Retry-After", c.retryAfter}}},
                      {"body", {{"title", "busy"}}},
                      {"times", c.busyTimes}});
        const CallbackAnswer answer = create();
        EXPECT_EQ(1, answer.calls);
        EXPECT_EQ(c.attempts, requestsTo("POST", TRANSACTIONS).size());
        if (c.succeeds) {
            EXPECT_EQ(EC_NO_ERROR, answer.code) << answer;
            EXPECT_EQ(1u, storedTransactions());
        } else {
            expectRecord(answer, "TransactionsServerException", 503);
            EXPECT_EQ(0u, storedTransactions());
        }
    }
}

// Receipt creation carries no key: once its request may have reached the
// service, a lost answer is not asked for again.
TEST_F(Retries, KeylessRequestThatMayHaveArrivedIsNotRepeated) {
    zeltest::ScratchDir files;
    const std::string receipt = files / "consumer.txt";
    zeltest::writeFile(receipt, "consumer copy");
    sim().script({{"host", "api"}, {"method", "POST"}, {"path", RECEIPTS}, {"fault", "handleThenClose"}});
    CallbackAnswer answer;
    uploadReceipts(MERCHANT, R"({"types":["CONSUMER"]})", nullptr, receipt.c_str(), &answer, path(),
                   CallbackAnswer::record);
    EXPECT_EQ(1, answer.calls);
    EXPECT_EQ(EC_EXCEPTION, answer.code) << answer;
    EXPECT_EQ(1u, requestsTo("POST", RECEIPTS).size());
}
