// The platform simulator seen from a plain libcurl client: mutual TLS, scripted and faulty
// replies, request recording, and the device-authentication and API behaviour the library
// relies on.
#include "PlatformSimEnvironment.h"
#include "TestHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

using zeltest::HttpCall;
using zeltest::HttpResult;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using zeltest::TestHttpClient;

// The merchant id used in registrations and transactions; the simulator's state keys stored
// transactions by it.
const std::string kMerchant = "3f2a9c1e-7b4d-4e8a-9c2f-1a2b3c4d5e6f";

// Decodes unpadded base64url. Each character adds 6 bits to value, and each time 8 or more bits
// are gathered the top 8 of them become one byte. For example, "QQ": Q is 16, so value is 16 with
// 6 bits; the next Q makes value 1040 with 12 bits, giving byte (1040>>4)&0xFF = 65 with 4 bits
// left over. Leftover bits under 8 are dropped.
std::string base64UrlDecode(const std::string& in) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : in) {
        const auto pos = alphabet.find(c);
        // Decoding stops at the first character outside the alphabet, such as "=" padding, and
        // ignores everything after it.
        if (pos == std::string::npos) break;
        // Only the low bits still waiting are ever read, so the higher bits that wrap out of the
        // unsigned value do not matter.
        value = (value << 6) | static_cast<unsigned>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

// Returns the JWT's payload, the part between the first and second dots, as JSON. A payload that
// does not parse gives a discarded value rather than an exception.
nlohmann::json claimsOf(const std::string& jwt) {
    const auto first = jwt.find('.');
    const auto second = jwt.find('.', first + 1);
    return nlohmann::json::parse(base64UrlDecode(jwt.substr(first + 1, second - first - 1)), nullptr, false);
}

// Each test starts from a reset simulator. sim().call fills in the host and client credentials;
// the tests clear or replace certFile and keyFile to act as other clients.
class PlatformSimTest : public ::testing::Test {
protected:
    void SetUp() override { sim().reset(); }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    static HttpResult perform(const HttpCall& call) { return TestHttpClient::perform(call); }

    // The auth host serves these short paths under "/device-authentication", which is the path
    // recorded and matched by scripts. The tests expect 201 from a fresh registration.
    static HttpResult registerDevice(const std::string& merchant = kMerchant) {
        HttpCall c = sim().call("POST", "auth", "/v1/p720/merchants/" + merchant + "/device-registration");
        c.sendBody = true;
        return perform(c);
    }

    static HttpCall merchantsCall(const std::string& query = "") {
        return sim().call("GET", "auth", "/v1/p720/merchants" + query);
    }
};

TEST_F(PlatformSimTest, MutualTlsClientIsAcceptedAndIdentified) {
    const HttpResult r = perform(merchantsCall());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(200, r.status);

    const auto recorded = sim().requests("auth");
    ASSERT_EQ(1u, recorded.size());
    // The simulator records the subject of the client certificate it accepted, and counts one
    // connection to the auth host.
    EXPECT_NE(std::string::npos, recorded[0]["clientSubject"].get<std::string>().find("CN=zel-terminal-sim"));
    EXPECT_EQ(1, sim().state()["connections"]["auth"].get<int>());
}

TEST_F(PlatformSimTest, ClientWithoutTrustedCertificateIsRejected) {
    // A second PKI whose client certificate chains to a CA the simulator does not know.
    const std::string foreign = std::string(ZEL_TEST_PKI_DIR) + "-foreign";
    // Generates a second, separate PKI next to the test one. The path is single-quoted for the
    // shell.
    const std::string command = std::string(ZEL_TEST_SIM_BINARY) + " --pki '" + foreign + "' --gen-pki-only >/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));

    // Both hosts must refuse a client with no certificate and a client whose certificate comes
    // from the foreign CA. Neither exchange ends with an HTTP result.
    for (const std::string host : {"api", "auth"}) {
        HttpCall anonymous = sim().call("GET", host, "/");
        anonymous.certFile.clear();
        anonymous.keyFile.clear();
        HttpCall stranger = sim().call("GET", host, "/");
        stranger.certFile = foreign + "/client.pem";
        stranger.keyFile = foreign + "/client-key.pem";
        for (const HttpCall& call : {anonymous, stranger}) {
            const HttpResult r = perform(call);
            EXPECT_FALSE(r.ok()) << host << " answered " << r.status;
        }
    }
    // Nothing was recorded and no connection to the api host was counted, so the refusal comes
    // before any request is read.
    EXPECT_TRUE(sim().requests().empty());
    EXPECT_EQ(0, sim().state()["connections"]["api"].get<int>());
}

TEST_F(PlatformSimTest, ScriptedReplyTakesPrecedenceForItsCount) {
    // The script matches only GET on the auth host for this path. "times" 2 limits it to two
    // answers, after which the real handler answers and the script list is empty.
    sim().script({{"host", "auth"},
                  {"method", "GET"},
                  {"path", "/device-authentication/v1/p720/merchants"},
                  {"status", 503},
                  {"headers", {{"Retry-After", "7"}}},
                  {"body", {{"title", "maintenance"}}},
                  {"times", 2}});
    // Another method or host does not match.
    EXPECT_EQ(404, perform(sim().call("POST", "api", "/device-authentication/v1/p720/merchants")).status);

    for (int i = 0; i < 2; ++i) {
        const HttpResult r = perform(merchantsCall());
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(503, r.status);
        EXPECT_EQ("7", r.header("Retry-After"));
        EXPECT_EQ("maintenance", r.json()["title"]);
        // A JSON body scripted as an object is served as problem+json.
        EXPECT_EQ("application/problem+json", r.header("Content-Type"));
    }
    const HttpResult real = perform(merchantsCall());
    EXPECT_EQ(200, real.status);
    EXPECT_TRUE(real.json().contains("data"));
    EXPECT_TRUE(sim().control("GET", "/control/scripts").empty());
}

TEST_F(PlatformSimTest, RecordsEveryRequestWithItsBody) {
    HttpCall binary = sim().call("POST", "api", "/digital-receipt/v1/receipts/r1/upload?receiptType=MERCHANT");
    binary.headers = {"Content-Type: application/octet-stream", "X-Trace: 42"};
    // The length 6 keeps the embedded NUL, which a plain C string would cut off.
    binary.body = std::string("%PDF\0\xff", 6);
    perform(binary);
    HttpCall text = sim().call("POST", "auth", "/v1/p720/merchants/" + kMerchant + "/token");
    text.headers = {"Content-Type: application/x-www-form-urlencoded"};
    text.body = "client_id=c&grant_type=refresh_token&refresh_token=r&scope=offline_access";
    perform(text);

    const auto all = sim().requests();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("api", all[0]["host"]);
    EXPECT_EQ("POST", all[0]["method"]);
    EXPECT_EQ("/digital-receipt/v1/receipts/r1/upload", all[0]["path"]);
    EXPECT_EQ("receiptType=MERCHANT", all[0]["query"]);
    EXPECT_EQ("42", all[0]["headers"]["X-Trace"]);
    // A body that is not text is recorded base64-encoded under body_base64 instead of body.
    EXPECT_EQ("JVBERgD/", all[0]["body_base64"]);
    // The API host answered 401 because the upload carried no bearer token.
    EXPECT_EQ(401, all[0]["status"]);  // no bearer token
    EXPECT_EQ(text.body, all[1]["body"]);
    EXPECT_FALSE(all[1].contains("body_base64"));
    EXPECT_EQ(1u, sim().requests("auth").size());
    // With the first request's seq as the second argument, only one request comes back: the later
    // one.
    EXPECT_EQ(1u, sim().requests("", all[0]["seq"].get<uint64_t>()).size());
}

TEST_F(PlatformSimTest, RegistrationRefreshAndMerchantDirectory) {
    // Tokens live 120 seconds, and three merchants fill the directory for the paging check below.
    sim().config(
        {{"tokenLifetime", 120},
         {"merchants",
          {{{"id", "m-1"}, {"name", "One"}}, {{"id", "m-2"}, {"name", "Two"}}, {{"id", "m-3"}, {"name", "Three"}}}}});

    const HttpResult reg = registerDevice();
    ASSERT_EQ(201, reg.status) << reg.body;
    const auto tokens = reg.json();
    EXPECT_EQ(120, tokens["expires_in"]);
    EXPECT_EQ("Bearer", tokens["token_type"]);
    const std::string access = tokens["access_token"];
    const auto claims = claimsOf(access);
    EXPECT_TRUE(claims["store_id"].is_string());
    EXPECT_EQ("logical-device", claims["parent"]["type"]);
    EXPECT_TRUE(claims["parent"]["id"].is_string());
    EXPECT_TRUE(claims["device_id"].is_string());
    // The token's exp minus iat equals the configured lifetime of 120.
    EXPECT_EQ(120, claims["exp"].get<long long>() - claims["iat"].get<long long>());

    HttpCall refresh = sim().call("POST", "auth", "/v1/p720/merchants/" + kMerchant + "/token");
    refresh.headers = {"Content-Type: application/x-www-form-urlencoded"};
    // The refresh uses the client_id and refresh token that registration returned.
    refresh.body = "client_id=" + tokens["client_id"].get<std::string>() +
                   "&grant_type=refresh_token&refresh_token=" + tokens["refresh_token"].get<std::string>() +
                   "&scope=offline_access";
    const HttpResult refreshed = perform(refresh);
    ASSERT_EQ(200, refreshed.status) << refreshed.body;
    EXPECT_NE(access, refreshed.json()["access_token"]);
    // A refresh issues a new access token for the same store.
    EXPECT_EQ(claims["store_id"], claimsOf(refreshed.json()["access_token"])["store_id"]);

    // An unknown refresh token is refused with 401 and a problem+json body.
    refresh.body = "client_id=x&grant_type=refresh_token&refresh_token=unknown&scope=offline_access";
    const HttpResult rejected = perform(refresh);
    EXPECT_EQ(401, rejected.status);
    EXPECT_EQ("application/problem+json", rejected.header("Content-Type"));

    HttpCall configuration =
        sim().call("POST", "api", "/configuration/v1/service-configurations/devices/me/parameter-sets/computed");
    configuration.headers = {"Content-Type: application/json"};
    configuration.body = "{}";
    // Without a bearer token the configuration call gets 401. With one it gets 200, and the
    // storeId matches the token's store_id claim.
    EXPECT_EQ(401, perform(configuration).status);
    configuration.headers.push_back("Authorization: Bearer " + access);
    const HttpResult computed = perform(configuration);
    EXPECT_EQ(200, computed.status);
    EXPECT_EQ(claims["store_id"], computed.json()["storeId"]);

    // offset=1 with limit=1 returns only the second merchant, and the pagination block echoes the
    // page and the total of 3.
    const HttpResult page = perform(merchantsCall("?offset=1&limit=1"));
    ASSERT_EQ(200, page.status);
    EXPECT_EQ((nlohmann::json{{"itemsPerPage", 1}, {"startIndex", 1}, {"totalResults", 3}}), page.json()["pagination"]);
    EXPECT_EQ((nlohmann::json::array({{{"id", "m-2"}, {"name", "Two"}}})), page.json()["data"]);
    // Two tokens were issued: one by registration and one by the successful refresh. The refused
    // refresh issued none.
    EXPECT_EQ(2u, sim().state()["tokens"].size());
}

TEST_F(PlatformSimTest, TransactionReplayAndReceiptConflict) {
    const std::string token = registerDevice().json()["access_token"];
    HttpCall create = sim().call("POST", "api", "/transaction/v1/transactions");
    create.headers = {"Content-Type: application/json", "Authorization: Bearer " + token,
                      "X-ZEL-Idempotency-Key: 0190e0a4-5b1c-7abc-8def-0123456789ab"};
    create.body = R"({"amount":{"value":250,"currency":"EUR"}})";
    const HttpResult first = perform(create);
    ASSERT_EQ(201, first.status) << first.body;
    create.body = R"({"amount":{"value":1,"currency":"EUR"}})";
    const HttpResult replay = perform(create);
    EXPECT_EQ(first.body, replay.body);
    HttpCall byId = sim().call("GET", "api", "/transaction/v1/transactions/" + first.json()["id"].get<std::string>());
    byId.headers = {"Authorization: Bearer " + token};
    EXPECT_EQ(250, perform(byId).json()["amount"]["value"]);

    HttpCall receipt = sim().call("POST", "api", "/digital-receipt/v1/receipts");
    receipt.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
    receipt.body = R"({"transactionId":"t-1","types":["MERCHANT","CONSUMER"]})";
    const HttpResult created = perform(receipt);
    ASSERT_EQ(201, created.status) << created.body;
    EXPECT_EQ((nlohmann::json{"MERCHANT", "CONSUMER"}), created.json()["types"]);
    // The same receipt body posted again is refused with 409, code DR-DA-ERR-08, and a Location
    // naming the receipt created first.
    const HttpResult conflict = perform(receipt);
    EXPECT_EQ(409, conflict.status);
    EXPECT_NE(std::string::npos, conflict.body.find("DR-DA-ERR-08"));
    EXPECT_EQ("/digital-receipt/v1/receipts/" + created.json()["id"].get<std::string>(), conflict.header("Location"));
}

TEST_F(PlatformSimTest, FaultRepliesBreakTheExchange) {
    // statusArrives tells whether a 200 status line comes before the exchange breaks. errorHas is
    // text the error must contain; an empty one matches any error, since find("") returns 0.
    struct Case {
        const char* fault;
        bool statusArrives;
        const char* errorHas;
    };
    for (const Case& c :
         {Case{"close", false, ""}, Case{"truncate", true, ""}, Case{"hugeHeaders", true, ""},
          Case{"endless", true, ""}, Case{"reset", true, "reset"}, Case{"stallBody", true, "timed out"}}) {
        SCOPED_TRACE(c.fault);
        sim().script({{"host", "api"}, {"path", "/fault"}, {"fault", c.fault}, {"body", "partial"}});
        HttpCall call = sim().call("GET", "api", "/fault");
        // The 1.5 second limit bounds faults that never finish on their own, such as endless and
        // stallBody.
        call.timeoutMs = 1500;
        const HttpResult r = perform(call);
        EXPECT_FALSE(r.ok());
        // Only close breaks the exchange before a status line; every other fault sends 200 first.
        EXPECT_EQ(c.statusArrives, r.status == 200) << r.error;
        EXPECT_NE(std::string::npos, r.error.find(c.errorHas)) << r.error;
    }

    // The stall holds the request unanswered. Its 20 second timeout is far above the 10 second
    // bound checked at the end, so only the reset can end it in time.
    sim().script({{"host", "api"}, {"path", "/fault"}, {"fault", "stall"}});
    HttpCall stalled = sim().call("GET", "api", "/fault");
    stalled.timeoutMs = 20000;
    // Counting first lets the loop wait until the simulator has recorded the new request, up to 8
    // seconds.
    const std::size_t seen = sim().requests("api").size();
    const auto started = std::chrono::steady_clock::now();
    auto pending = std::async(std::launch::async, [stalled] { return TestHttpClient::perform(stalled); });
    // The reset below must find the request held by the simulator; on a slow machine
    // or under an emulator it takes a while to get there.
    while (sim().requests("api").size() == seen &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The stalled request has not finished yet, so the reset below is what ends it.
    EXPECT_EQ(std::future_status::timeout, pending.wait_for(std::chrono::milliseconds(0)));
    // Resetting the simulator drops the stalled exchange, and the client sees a failure well
    // before its own timeout.
    sim().reset();
    const HttpResult r = pending.get();
    EXPECT_FALSE(r.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(PlatformSimTest, LostAnswersAndUnavailableRepliesRecordOneTransaction) {
    const std::string token = registerDevice().json()["access_token"];
    HttpCall create = sim().call("POST", "api", "/transaction/v1/transactions");
    create.headers = {"Content-Type: application/json", "Authorization: Bearer " + token,
                      "X-ZEL-Idempotency-Key: 0190e0a4-5b1c-7abc-8def-00000000000a"};
    create.body = R"({"amount":{"value":7,"currency":"EUR"}})";
    const std::string path = "/transaction/v1/transactions";
    // Two scripts for the same request. The first runs the real handler and then closes the
    // connection without a reply. The second answers 503 twice with Retry-After.
    sim().script({{"host", "api"}, {"method", "POST"}, {"path", path}, {"fault", "handleThenClose"}});
    sim().script({{"host", "api"},
                  {"method", "POST"},
                  {"path", path},
                  {"status", 503},
                  {"headers", {{"Retry-After", "1"}}},
                  {"times", 2}});

    const HttpResult lost = perform(create);
    EXPECT_FALSE(lost.ok());
    // The transaction was stored although its answer was lost.
    EXPECT_EQ(1u, sim().state()["transactions"][kMerchant].size()) << "recorded before the connection dropped";
    for (int i = 0; i < 2; ++i) {
        const HttpResult unavailable = perform(create);
        EXPECT_EQ(503, unavailable.status);
        EXPECT_EQ("1", unavailable.header("Retry-After"));
    }
    // The fourth attempt reaches the real handler. It replays the stored transaction, marks the
    // reply as replayed, and still leaves one stored transaction.
    const HttpResult repeated = perform(create);
    ASSERT_EQ(201, repeated.status) << repeated.body;
    EXPECT_EQ("true", repeated.header("X-ZEL-Idempotent-Replayed"));
    const auto stored = sim().state()["transactions"][kMerchant];
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(stored[0]["id"], repeated.json()["id"]);

    const auto recorded = sim().requests("api");
    ASSERT_EQ(4u, recorded.size());
    // The exchange that got no reply is recorded with status -1. Index 2 is the second 503.
    EXPECT_EQ(-1, recorded[0]["status"]);
    EXPECT_EQ(503, recorded[1]["status"]);
    EXPECT_EQ(201, recorded[3]["status"]);
}

TEST_F(PlatformSimTest, TrickledBodyArrivesWholeButSlowly) {
    // "trickle" sends the ten bytes 100 ms apart. Waiting at least 900 ms allows for the first
    // byte going out at once. "times" 2 covers both calls.
    sim().script({{"host", "api"},
                  {"path", "/slow"},
                  {"fault", "trickle"},
                  {"byteDelayMs", 100},
                  {"body", "abcdefghij"},
                  {"times", 2}});
    const auto started = std::chrono::steady_clock::now();
    const HttpResult whole = perform(sim().call("GET", "api", "/slow"));
    ASSERT_TRUE(whole.ok()) << whole.error;
    EXPECT_EQ("abcdefghij", whole.body);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

    HttpCall impatient = sim().call("GET", "api", "/slow");
    // A 400 ms limit cuts the trickle part way through: the status 200 has arrived, but the error
    // reports a timeout.
    impatient.timeoutMs = 400;
    const HttpResult cut = perform(impatient);
    EXPECT_EQ(200, cut.status);
    EXPECT_NE(std::string::npos, cut.error.find("timed out")) << cut.error;
}

TEST_F(PlatformSimTest, HeldReplyWaitsForReleaseWhileOtherCallsComplete) {
    // script returns the stored entry with its id. "hold" keeps the reply until it is released.
    // With passThrough, the real handler then answers, so the reply is the merchant list with
    // data.
    const auto held = sim().script({{"host", "auth"},
                                    {"path", "/device-authentication/v1/p720/merchants"},
                                    {"fault", "hold"},
                                    {"passThrough", true}});
    auto pending = std::async(std::launch::async, [] { return TestHttpClient::perform(merchantsCall()); });
    // waitHeld(1) returns once one reply is held, so the test waits on the simulator rather than
    // on a timer.
    ASSERT_TRUE(sim().waitHeld(1));

    // Other calls to the same host complete while the first one is held.
    EXPECT_EQ(201, registerDevice().status);
    EXPECT_EQ(200, perform(merchantsCall()).status);
    EXPECT_EQ(std::future_status::timeout, pending.wait_for(std::chrono::milliseconds(0)));
    // An id that names no held reply releases nothing.
    EXPECT_EQ(0u, sim().release(held["id"].get<uint64_t>() + 1));

    // Releasing by the script's id frees exactly the one held reply.
    EXPECT_EQ(1u, sim().release(held["id"].get<uint64_t>()));
    const HttpResult released = pending.get();
    ASSERT_TRUE(released.ok()) << released.error;
    EXPECT_EQ(200, released.status);
    EXPECT_TRUE(released.json().contains("data"));
    EXPECT_TRUE(sim().state()["held"].empty());

    // A reset ends a held reply without an answer.
    sim().script({{"host", "api"}, {"path", "/held"}, {"fault", "hold"}});
    // Without passThrough there is no real answer behind the hold. The reset ends the exchange,
    // and the client gets no result.
    auto dropped =
        std::async(std::launch::async, [] { return TestHttpClient::perform(sim().call("GET", "api", "/held")); });
    ASSERT_TRUE(sim().waitHeld(1));
    sim().reset();
    EXPECT_FALSE(dropped.get().ok());
}

}  // namespace
