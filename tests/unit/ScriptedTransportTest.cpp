// The token manager and a service facade on a scripted transport: which
// exchanges they make, what they store, the error records they throw, and
// how calls for one merchant wait for each other while other merchants do not.
#include "ScratchDir.h"
#include "ScriptedTransport.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/Transactions.h"
#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::ServiceFailure;
using tarvex::zelconnector::TokenManager;
using tarvex::zelconnector::Transactions;
using tarvex::zelconnector::models::TokenData;
using zeltest::Gate;
using zeltest::ScriptedTransport;
using Json = nlohmann::json;
using Reply = ScriptedTransport::Reply;
using Sent = ScriptedTransport::Sent;

namespace {

const std::string MERCHANT = "5d0c8a2e-41b7-4f3a-8e6d-9c1b2a3f4e50";
const std::string OTHER = "a7e3f1d9-0b2c-4d5e-8f6a-1b2c3d4e5f60";
const std::string REFRESH = "/token";
const std::string REGISTRATION = "/device-registration";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string issued(const std::string& accessToken) {
    return Json{
        {"access_token", accessToken}, {"expires_in", 3600}, {"client_id", "client-1"}, {"refresh_token", "refresh-1"}}
        .dump();
}

// No answer: libcurl's `code`, and whether the request may have arrived.
Reply noAnswer(int code, bool mayHaveReachedServer) {
    Reply reply(0, "no answer");
    reply.transportCode = code;
    reply.mayHaveReachedServer = mayHaveReachedServer;
    return reply;
}

// The record carried by a thrown failure, or null when nothing was thrown.
template <typename Call>
Json failureOf(Call&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return Json::parse(e.what(), nullptr, false);
    }
    return Json();
}

}  // namespace

class ScriptedExchanges : public ::testing::Test {
protected:
    void SetUp() override { context_ = P720Context::getInstance(dir_.path()); }
    void TearDown() override { context_->setTransport(nullptr); }

    ScriptedTransport& script(ScriptedTransport::Script script) {
        transport_ = std::make_shared<ScriptedTransport>(std::move(script));
        context_->setTransport(transport_);
        return *transport_;
    }

    TokenManager manager() const { return context_->tokenManager; }
    Json tokens() const { return Json::parse(zeltest::readFile(dir_.path() + "/ZEL_TMP/p720_services.json")); }

    zeltest::ScratchDir dir_;
    P720Context* context_ = nullptr;
    std::shared_ptr<ScriptedTransport> transport_;
};

// A merchant without a usable token: a refresh first, a registration when it
// fails; what fails last decides the record.
TEST_F(ScriptedExchanges, RegistrationAfterAFailedRefreshAndItsErrorRecords) {
    const struct {
        const char* name;
        Reply refresh;
        Reply registration;
        std::string token;    // expected token, or "" for a failure
        std::string message;  // expected start of the record's message
    } cases[] = {
        {"refused refresh, registration", {401, "{}"}, {201, issued("access-1")}, "access-1", ""},
        {"unreachable refresh, registration", {0, "refused"}, {201, issued("access-2")}, "access-2", ""},
        {"registration refused by the server", {401, "{}"}, {500, R"({"title":"down"})"}, "", "{"},
        {"registration unreachable", {401, "{}"}, {0, "refused"}, "", "Failed to get access token"},
        {"registration without a token",
         {401, "{}"},
         {201, R"({"expires_in":60})"},
         "",
         "Authorization header is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::writeFile(dir_.path() + "/ZEL_TMP/p720_services.json", "{}");
        ScriptedTransport& transport =
            script([&](const Sent& sent) { return endsWith(sent.url, REFRESH) ? c.refresh : c.registration; });
        if (!c.token.empty()) {
            EXPECT_EQ(c.token, manager().getAccessToken(MERCHANT));
            EXPECT_EQ(c.token, tokens()[MERCHANT]["accessToken"]);
            EXPECT_EQ("refresh-1", tokens()[MERCHANT]["refreshToken"]);
        } else {
            const Json record = failureOf([&] { manager().getAccessToken(MERCHANT); });
            EXPECT_EQ("DeviceAuthenticationException", record.value("name", "")) << record;
            EXPECT_EQ(4, record.value("code", 0)) << record;
            EXPECT_EQ(0u, record.value("message", "").find(c.message)) << record;
        }
        const std::vector<Sent> sent = transport.sent();
        ASSERT_EQ(2u, sent.size());
        EXPECT_TRUE(endsWith(sent[0].url, MERCHANT + REFRESH)) << sent[0].url;
        EXPECT_TRUE(endsWith(sent[1].url, MERCHANT + REGISTRATION)) << sent[1].url;
    }
}

// An expired token is refreshed with what the file holds; the new access
// token is stored beside the old refresh token.
TEST_F(ScriptedExchanges, ExpiredTokenIsRefreshed) {
    script([](const Sent& sent) {
        return endsWith(sent.url, REFRESH) ? Reply{401, "{}"} : Reply{201, issued("first")};
    });
    manager().getAccessToken(MERCHANT);
    Json entry = tokens();
    entry[MERCHANT]["expiryTimeMillis"] = TokenData::getCurrentTimeMillis() + 1000;
    zeltest::writeFile(dir_.path() + "/ZEL_TMP/p720_services.json", entry.dump());

    ScriptedTransport& transport = script([](const Sent&) {
        return Reply{200, R"({"access_token":"second","expires_in":3600})"};
    });
    EXPECT_EQ("second", manager().getAccessToken(MERCHANT));
    ASSERT_EQ(1u, transport.sent().size());
    EXPECT_NE(std::string::npos, transport.sent()[0].body.find("refresh_token=refresh-1"));
    EXPECT_EQ("second", tokens()[MERCHANT]["accessToken"]);
    EXPECT_EQ("refresh-1", tokens()[MERCHANT]["refreshToken"]);
}

// Four calls for one merchant while its registration is held: one exchange,
// and all four get its token. Meanwhile another merchant is served at once.
TEST_F(ScriptedExchanges, OneExchangePerMerchantWhileOthersGoOn) {
    Gate held;
    std::atomic<int> registrations{0};
    ScriptedTransport& transport = script([&](const Sent& sent) {
        if (endsWith(sent.url, REFRESH)) return Reply{401, "{}"};
        const bool first = sent.url.find(MERCHANT) != std::string::npos;
        if (first) held.wait();
        return Reply{201, issued(first ? "merchant-" + std::to_string(++registrations) : "other")};
    });
    std::vector<std::string> answers(4);
    std::vector<std::thread> callers;
    for (std::string& answer : answers) {
        callers.emplace_back([&] { answer = manager().getAccessToken(MERCHANT); });
    }
    ASSERT_TRUE(held.awaitWaiting(1));

    EXPECT_EQ("other", manager().getAccessToken(OTHER));
    held.open();
    for (std::thread& caller : callers) caller.join();

    for (const std::string& answer : answers) EXPECT_EQ("merchant-1", answer);
    EXPECT_EQ(1, registrations.load());
    EXPECT_EQ(1u, transport.count(MERCHANT + REGISTRATION));
    EXPECT_EQ("merchant-1", tokens()[MERCHANT]["accessToken"]);
    EXPECT_EQ("other", tokens()[OTHER]["accessToken"]);
}

// The facade sends the merchant's bearer token and maps a refusal to the
// service's client-error record.
TEST_F(ScriptedExchanges, FacadeSendsTheTokenAndMapsRefusals) {
    int status = 200;
    ScriptedTransport& transport = script([&](const Sent& sent) {
        if (sent.url.find("/device-authentication/") != std::string::npos) {
            return endsWith(sent.url, REFRESH) ? Reply{401, "{}"} : Reply{201, issued("bearer-1")};
        }
        return Reply{status, status == 200 ? R"({"id":"t-1"})" : R"({"title":"Not Found","status":404})"};
    });
    Transactions facade(context_->getApiBase("/transaction"));
    const std::string id = "123e4567-e89b-12d3-a456-426614174000";
    EXPECT_EQ(R"({"id":"t-1"})", facade.getTransactionById(MERCHANT, id));
    const Sent service = transport.sent().back();
    EXPECT_EQ("GET", service.method);
    EXPECT_TRUE(endsWith(service.url, "/transaction/v1/transactions/" + id)) << service.url;
    EXPECT_EQ("Bearer bearer-1", service.headers.at("Authorization"));

    status = 404;
    const Json record = failureOf([&] { facade.getTransactionById(MERCHANT, id); });
    EXPECT_EQ("TransactionsClientException", record.value("name", "")) << record;
}

// What a failed createTransaction tells besides its record: the final status,
// or that no answer came (whether the request may have arrived, whether a time
// limit ended it), and whether the refused request carried the merchant's token.
TEST_F(ScriptedExchanges, FailuresTellTheExchangeAndWhetherTheTokenWasSent) {
    const std::string JWT = "eyJhbGciOiJub25lIn0.e30.sig";  // {"alg":"none"}.{}
    const struct {
        const char* name;
        Reply registration;
        Reply service;
        int status;
        bool answered;
        bool reached;
        bool timedOut;
        bool bearer;
        const char* record;
    } cases[] = {
        {"stale token", {201, issued(JWT)}, {401, "{}"}, 401, true, true, false, true, "TransactionsClientException"},
        {"service down", {201, issued(JWT)}, {500, "{}"}, 500, true, true, false, true, "TransactionsServerException"},
        {"lost answer", {201, issued(JWT)}, noAnswer(28, true), 28, false, true, true, true, "Exception"},
        {"refused connection", {201, issued(JWT)}, noAnswer(7, false), 7, false, false, false, true, "Exception"},
        {"registration refused",
         {401, "{}"},
         {201, "{}"},
         401,
         true,
         true,
         false,
         false,
         "DeviceAuthenticationException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::writeFile(dir_.path() + "/ZEL_TMP/p720_services.json", "{}");
        script([&](const Sent& sent) {
            if (sent.url.find("/device-authentication/") == std::string::npos) return c.service;
            return endsWith(sent.url, REFRESH) ? Reply{401, "{}"} : c.registration;
        });
        Transactions facade(context_->getApiBase("/transaction"));
        try {
            facade.createTransaction(MERCHANT, "{}");
            ADD_FAILURE() << "no failure";
        } catch (const ServiceFailure& failure) {
            EXPECT_EQ(c.status, failure.status());
            EXPECT_EQ(c.answered, failure.answered());
            EXPECT_EQ(c.reached, failure.mayHaveReachedServer());
            EXPECT_EQ(c.timedOut, failure.timedOut());
            EXPECT_EQ(c.bearer, failure.sentBearerToken());
            EXPECT_EQ(c.record, Json::parse(failure.what()).value("name", "")) << failure.what();
        }
    }
}
