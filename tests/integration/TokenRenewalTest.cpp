// A service that refuses an access token the token file still holds as valid
// (revoked, or stored under a wrong clock): the token is renewed once and
// the request repeated with the new one; a second refusal is reported as
// before. Several calls refused together renew the token once.
#include "CallbackAnswer.h"
#include "PlatformSimEnvironment.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <strings.h>

#include <string>
#include <thread>
#include <vector>

using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "6e2f8b4d-3c0a-4d7e-9f1b-2a3b4c5d6e7f";
const char* const CREATIONS = "/transaction/v1/transactions";
const char* const FIELDS = "/transaction/v1/transactions/search/fields";
const char* const SALE = R"({"type":"SALE","amount":{"value":1250,"currency":"EUR"}})";

using Answer = zeltest::CallbackAnswer;

std::string header(const Json& request, const char* name) {
    for (const auto& h : request["headers"].items()) {
        if (strcasecmp(h.key().c_str(), name) == 0) return h.value().get<std::string>();
    }
    return "";
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class TokenRenewal : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
        // The token is stored, valid for the simulator's whole token lifetime.
        ASSERT_EQ(EC_NO_ERROR, fields().code);
        sim().clearRequests();
    }

    static zeltest::PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    Answer fields() const {
        Answer answer;
        getSearchFields(MERCHANT.c_str(), &answer, appDir_.c_str(), Answer::record);
        return answer;
    }

    static void refuse(const char* method, const char* path, int times) {
        sim().script({{"host", "api"},
                      {"method", method},
                      {"path", path},
                      {"status", 401},
                      {"body", {{"title", "Unauthorized"}}},
                      {"times", times}});
    }

    // Refresh and registration requests the authentication host received.
    static void countTokenExchanges(int& refreshes, int& registrations) {
        refreshes = registrations = 0;
        for (const Json& r : sim().requests("auth")) {
            const std::string path = r["path"];
            if (endsWith(path, "/token")) ++refreshes;
            if (endsWith(path, "/device-registration")) ++registrations;
        }
    }

    static std::vector<Json> apiRequestsTo(const std::string& method, const std::string& path) {
        std::vector<Json> found;
        for (const Json& r : sim().requests("api")) {
            if (r["method"] == method && r["path"] == path) found.push_back(r);
        }
        return found;
    }

    std::string appDir_;
};

TEST_F(TokenRenewal, ARefusedCreationIsRepeatedOnceWithANewTokenAndTheSameKey) {
    refuse("POST", CREATIONS, 1);
    Answer answer;
    createTransaction(MERCHANT.c_str(), SALE, &answer, appDir_.c_str(), Answer::record);
    ASSERT_EQ(EC_NO_ERROR, answer.code) << answer.message;

    int refreshes = 0;
    int registrations = 0;
    countTokenExchanges(refreshes, registrations);
    EXPECT_EQ(1, refreshes);
    EXPECT_EQ(0, registrations);
    const std::vector<Json> sent = apiRequestsTo("POST", CREATIONS);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(header(sent[0], "X-ZEL-Idempotency-Key"), header(sent[1], "X-ZEL-Idempotency-Key"));
    EXPECT_NE(header(sent[0], "Authorization"), header(sent[1], "Authorization"));
    EXPECT_EQ(1u, sim().state()["transactions"][MERCHANT].size());

    // The new token is the one stored: the next call needs no exchange.
    sim().clearRequests();
    ASSERT_EQ(EC_NO_ERROR, fields().code);
    EXPECT_TRUE(sim().requests("auth").empty());
    EXPECT_EQ(header(sent[1], "Authorization"), header(apiRequestsTo("GET", FIELDS).at(0), "Authorization"));
}

TEST_F(TokenRenewal, ASecondRefusalIsReportedAsBefore) {
    refuse("GET", FIELDS, 2);
    const Answer answer = fields();
    ASSERT_EQ(EC_EXCEPTION, answer.code);
    const Json record = Json::parse(answer.message, nullptr, false);
    EXPECT_EQ("TransactionsClientException", record["name"]) << answer.message;
    EXPECT_NE(std::string::npos, answer.message.find("401")) << answer.message;

    int refreshes = 0;
    int registrations = 0;
    countTokenExchanges(refreshes, registrations);
    EXPECT_EQ(1, refreshes);
    EXPECT_EQ(0, registrations);
    EXPECT_EQ(2u, apiRequestsTo("GET", FIELDS).size());
}

// Every token the service issued is void (new signing key, registrations
// forgotten); calls on several threads are refused together: one refresh
// (refused), one registration, and every call succeeds.
TEST_F(TokenRenewal, CallsRefusedTogetherRenewTheTokenOnce) {
    sim().control("POST", "/control/reset", R"({"rotateSigningKey":true})");
    const int threads = 4;
    std::vector<Answer> answers(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back(
            [&, i] { getSearchFields(MERCHANT.c_str(), &answers[i], appDir_.c_str(), Answer::record); });
    }
    for (std::thread& t : running) t.join();
    for (const Answer& answer : answers) EXPECT_EQ(EC_NO_ERROR, answer.code) << answer.message;

    int refreshes = 0;
    int registrations = 0;
    countTokenExchanges(refreshes, registrations);
    EXPECT_EQ(1, refreshes);
    EXPECT_EQ(1, registrations);
}

}  // namespace
