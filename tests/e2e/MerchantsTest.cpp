// getMerchants through the shared library's C interface, against the platform
// simulator over mutual TLS.
#include "zel_connector.h"

#include "CallbackAnswer.h"
#include "LogCapture.h"
#include "PlatformSimEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

using Answer = zeltest::CallbackAnswer;

// Builds count entries whose ids run down from "m-<count>" to "m-1", with names "Merchant 0"
// upward. For example, 3 gives m-3, m-2, m-1. Because the ids descend, a listing re-sorted by id
// would not match the service's order.
Json merchantList(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"id", "m-" + std::to_string(count - i)}, {"name", "Merchant " + std::to_string(i)}});
    }
    return list;
}

}  // namespace

// Each test resets the shared simulator and gets a fresh app directory, so no stored token or
// script carries over from earlier tests.
class Merchants : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    // Fails the test unless the callback ran exactly once by the time getMerchants returned.
    Answer list() const {
        Answer answer;
        getMerchants(&answer, appDir_.c_str(), Answer::record);
        EXPECT_EQ(1, answer.calls);
        return answer;
    }

    std::string appDir_;
};

TEST_F(Merchants, ListsTheFirstHundredInTheServicesOrder) {
    struct Case {
        int count;
        size_t expected;
    };
    // The cases are fewer than a page, an empty list, and more than a page: of 150 configured
    // merchants only the first 100 come back.
    for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{150, 100}}) {
        SCOPED_TRACE(c.count);
        sim().config({{"merchants", merchantList(c.count)}});
        // Clearing here lets the one-request check below see only this case's request.
        sim().clearRequests();
        const Answer answer = list();
        ASSERT_EQ(EC_NO_ERROR, answer.code) << answer.message;
        const Json expected = merchantList(c.count);
        const Json merchants = Json::parse(answer.message)["merchants"];
        ASSERT_TRUE(merchants.is_array()) << answer.message;
        // An empty list must come back as exactly this text, not just as an empty array inside
        // other fields.
        if (c.count == 0) {
            EXPECT_EQ(R"({"merchants":[]})", answer.message);
        }
        // The expected list is the first c.expected entries of the configured list, in the same
        // order.
        EXPECT_EQ(Json(std::vector<Json>(expected.begin(), expected.begin() + c.expected)), merchants);

        const Json requests = sim().requests("auth");
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ("GET", requests[0]["method"]);
        EXPECT_EQ("/device-authentication/v1/p720/merchants", requests[0]["path"]);
        // A single request with offset 0 and limit 100. Even with 150 merchants, no second page is
        // asked for.
        EXPECT_EQ("offset=0&limit=100", requests[0]["query"]);
        // The listing request carries no Authorization header.
        EXPECT_EQ(0u, requests[0]["headers"].count("Authorization"));
    }
    // Listing needs no token: nothing was registered.
    EXPECT_TRUE(sim().state()["registrations"].empty());
}

TEST_F(Merchants, FailuresReachTheCallbackAsErrorRecords) {
    struct Case {
        Json script;
        Json expected;  // name and code of the record
        const char* message;
    };
    // Each case scripts the auth host's answer. It then gives the record name and code expected,
    // and the message expected, or nullptr when the message is a transport envelope.
    const Case cases[] = {
        {{{"status", 401}, {"body", "not you"}}, {{"name", "ClientException"}, {"code", 401}}, "not you"},
        {{{"status", 404}, {"body", ""}}, {{"name", "ClientException"}, {"code", 404}}, ""},
        // A transient status is asked again: it stays, so the last answer counts.
        {{{"status", 502}, {"body", "down"}, {"times", -1}}, {{"name", "ServerException"}, {"code", 502}}, "down"},
        // For ever: the client may repeat a request whose connection was dropped.
        {{{"fault", "close"}, {"times", -1}}, {{"name", "Exception"}, {"code", 15}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.dump());
        Json script = c.script;
        script["host"] = "auth";
        sim().script(script);
        const Answer answer = list();
        // Scripts are removed after each case, so an unlimited one ("times" -1) cannot answer the
        // next case.
        sim().control("DELETE", "/control/scripts");
        EXPECT_EQ(EC_EXCEPTION, answer.code);
        // The parse is done without exceptions: a message that is not JSON yields a discarded
        // value, so the name and code checks fail instead of throwing.
        const Json record = Json::parse(answer.message, nullptr, false);
        EXPECT_EQ(c.expected["name"], record["name"]) << answer.message;
        EXPECT_EQ(c.expected["code"], record["code"]) << answer.message;
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, record["message"]);
        } else {
            // The transport's envelope, "code" 5.
            EXPECT_EQ(5, Json::parse(record["message"].get<std::string>())["code"]);
        }
    }
}

TEST_F(Merchants, NullPathIsRejectedAndLogged) {
    zeltest::LogCapture log(6);
    Answer answer;
    // A null app path ends the call at its argument checks. The callback still runs once, with the
    // reason as its message.
    getMerchants(&answer, nullptr, Answer::record);
    EXPECT_EQ(1, answer.calls);
    EXPECT_EQ(EC_INVALID_PARAMETERS, answer.code);
    EXPECT_EQ("path is empty", answer.message);
    EXPECT_TRUE(log.contains(3, "getMerchants path is empty"));
}
