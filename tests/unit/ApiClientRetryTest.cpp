// The API client's retry loop through the transport seam: which outcomes are
// asked for again (always with the same idempotency key), which are not, how
// the call's deadline bounds the repeats, and the typed failure it throws.
#include "ScratchDir.h"
#include "ScriptedTransport.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/ExchangeFailure.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::ApiClient;
using tarvex::zelconnector::http::ExchangeFailure;
using tarvex::zelconnector::http::TransferLimits;
using tarvex::zelconnector::http::TransportFailure;
using tarvex::zelconnector::http::request::RequestConfig;
using tarvex::zelconnector::http::request::RequestMethod;
using tarvex::zelconnector::http::response::ApiResponse;
using tarvex::zelconnector::http::response::ResponseType;
using zeltest::ScriptedTransport;
using Reply = ScriptedTransport::Reply;
using Sent = ScriptedTransport::Sent;

namespace {

// The header the client must send unchanged on every repeat. The cases below show that a POST
// without it is repeated only when the server cannot have seen it.
const char* const KEY_HEADER = "X-Idempotency-Key";
const char* const KEY = "0190a5c8-7e21-7c3b-9d4e-5f6a7b8c9d0e";

// Statuses under 300 carry a created-resource body and all others a problem body. A Retry-After
// value, in seconds, is added only when one is given.
Reply answer(int status, const std::string& retryAfter = "") {
    Reply reply(status, status < 300 ? R"({"id":"t-1"})" : R"({"title":"busy"})");
    if (!retryAfter.empty()) reply.headers["Retry-After"] = retryAfter;
    return reply;
}

// Status 0 means no HTTP answer arrived; transportCode and mayHaveReachedServer tell the client
// whether the request could have been processed.
Reply noAnswer(int transportCode, bool mayHaveReachedServer) {
    Reply reply(0, "no answer");
    reply.transportCode = transportCode;
    reply.mayHaveReachedServer = mayHaveReachedServer;
    return reply;
}

}  // namespace

class ApiClientRetry : public ::testing::Test {
protected:
    // The context comes from getInstance, and TearDown puts back the default transport and limits
    // so nothing set in one test carries over to others.
    void SetUp() override { context_ = P720Context::getInstance(dir_.path()); }
    void TearDown() override {
        context_->setTransport(nullptr);
        context_->setTransferLimits(TransferLimits());
    }

    // Answers the attempts in turn; the last answer repeats.
    ScriptedTransport& script(std::vector<Reply> replies) {
        // The lambda owns a copy of the replies and a counter. Clamping with min repeats the last
        // reply, so {503, 201} answers the first attempt with 503 and the second and any later
        // attempt with 201.
        transport_ = std::make_shared<ScriptedTransport>([replies, next = size_t(0)](const Sent&) mutable {
            const Reply& reply = replies[std::min(next, replies.size() - 1)];
            ++next;
            return reply;
        });
        context_->setTransport(transport_);
        return *transport_;
    }

    // The attempts a request made and what it threw ("" when it succeeded).
    std::string call(RequestMethod method, bool keyed) {
        // A GET goes without a body; other methods send "{}".
        RequestConfig config(method, "/transactions", true, method == RequestMethod::GET ? "" : "{}");
        if (keyed) config.headers_[KEY_HEADER] = KEY;
        try {
            // A response that comes back is discarded; only a thrown failure matters to the
            // caller.
            std::unique_ptr<ApiResponse> ok(ApiClient("https://api.test").request(&config));
            return "";
        } catch (const ExchangeFailure& failure) {
            return failure.what();
        }
    }

    zeltest::ScratchDir dir_;
    P720Context* context_ = nullptr;
    std::shared_ptr<ScriptedTransport> transport_;
};

TEST_F(ApiClientRetry, RepeatsWhatIsTransientAndSafeWithTheSameKey) {
    // From the table: 502, 503 and lost answers are repeated for a GET and for a keyed POST. A
    // POST without a key is repeated only after a refused connection. A 409, and a GET whose
    // transport code is -1, are not repeated. A GET that stays busy stops after three attempts.
    const struct {
        const char* name;
        RequestMethod method;
        bool keyed;
        std::vector<Reply> replies;
        size_t attempts;
        bool succeeds;
    } cases[] = {
        {"busy service, keyed POST", RequestMethod::POST, true, {answer(503, "0"), answer(201)}, 2, true},
        {"lost answer, keyed POST", RequestMethod::POST, true, {noAnswer(28, true), answer(201)}, 2, true},
        {"refused connection, POST", RequestMethod::POST, false, {noAnswer(7, false), answer(201)}, 2, true},
        {"busy service three times, GET", RequestMethod::GET, false, {answer(502, "0")}, 3, false},
        {"lost answer, POST without key", RequestMethod::POST, false, {noAnswer(56, true), answer(201)}, 1, false},
        {"busy service, POST without key", RequestMethod::POST, false, {answer(503, "0"), answer(201)}, 1, false},
        {"refused before the transfer, GET", RequestMethod::GET, false, {noAnswer(-1, false), answer(200)}, 1, false},
        {"client error, keyed POST", RequestMethod::POST, true, {answer(409), answer(201)}, 1, false},
    };
    // script replaces the transport for each case, so sent() holds only that case's attempts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport& transport = script(c.replies);
        EXPECT_EQ(c.succeeds, call(c.method, c.keyed).empty());
        const std::vector<Sent> sent = transport.sent();
        ASSERT_EQ(c.attempts, sent.size());
        for (const Sent& attempt : sent) {
            // Every attempt carries the key, or no key when the request had none, and the same
            // deadline as the first attempt.
            EXPECT_EQ(c.keyed ? KEY : "", attempt.headers.count(KEY_HEADER) ? attempt.headers.at(KEY_HEADER) : "");
            EXPECT_EQ(sent.front().settings.deadline, attempt.settings.deadline);
        }
    }
}

TEST_F(ApiClientRetry, ThrowsTheLastOutcomeAsATypedFailureWithTodaysEnvelope) {
    // A lost answer on a POST without a key gives one attempt, then a TransportFailure whose text
    // is the transport error envelope built from the code and the reply body.
    script({noAnswer(56, true)});
    RequestConfig post(RequestMethod::POST, "/transactions", true, "{}");
    try {
        std::unique_ptr<ApiResponse> ok(ApiClient("https://api.test").request(&post));
        FAIL() << "no failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(ApiResponse::transportError(56, "CURL request failed: no answer"), failure.what());
        EXPECT_EQ(56, failure.code());
        EXPECT_TRUE(failure.mayHaveReachedServer());
        EXPECT_EQ(ResponseType::ConnectError, failure.responseClass());
    }

    // A 404 is not repeated and comes out as an ExchangeFailure that keeps the status, the body,
    // and whether a bearer token was sent.
    script({answer(404)});
    RequestConfig config(RequestMethod::GET, "/transactions/1", true, "");
    config.headers_["Authorization"] = "Bearer abc";
    try {
        std::unique_ptr<ApiResponse> ok(ApiClient("https://api.test").request(&config));
        FAIL() << "no failure";
    } catch (const ExchangeFailure& failure) {
        EXPECT_EQ(ResponseType::ClientError, failure.responseClass());
        EXPECT_EQ(404, failure.status());
        EXPECT_EQ(R"({"title":"busy"})", failure.outcome().body);
        // True because the request carried an Authorization: Bearer header.
        EXPECT_TRUE(failure.outcome().bearerToken);
        EXPECT_NE(std::string(failure.what()).find(R"("statusCode":404)"), std::string::npos) << failure.what();
    }
}

// A pause that does not end before the call's deadline is not taken, and
// every attempt runs under the one deadline of the call.
TEST_F(ApiClientRetry, TheCallsDeadlineBoundsTheRepeats) {
    TransferLimits limits;
    // Every attempt of a call must finish within 5 s of the call's start.
    limits.callTimeoutMs = 5000;
    context_->setTransferLimits(limits);
    const auto start = std::chrono::steady_clock::now();

    ScriptedTransport& patient = script({answer(503, "10"), answer(201)});
    // A Retry-After of 10 s would end after the deadline, so the 503 becomes the failure and no
    // second attempt is made.
    EXPECT_FALSE(call(RequestMethod::POST, true).empty());
    ASSERT_EQ(1u, patient.sent().size());
    // The deadline lies 5 s after the call started: no earlier than start + 5 s and no later than
    // now + 5 s.
    EXPECT_LE(patient.sent()[0].settings.deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5000));
    EXPECT_GE(patient.sent()[0].settings.deadline, start + std::chrono::milliseconds(5000));

    // A 1 s pause fits inside the deadline, so the call waits it out and the second attempt
    // succeeds; this part of the test really sleeps for about a second.
    ScriptedTransport& quick = script({answer(503, "1"), answer(201)});
    EXPECT_TRUE(call(RequestMethod::POST, true).empty());
    EXPECT_EQ(2u, quick.sent().size());
}
