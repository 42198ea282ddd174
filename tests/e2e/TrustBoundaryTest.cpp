// What the library accepts from the token service, the parameters file and the
// services' replies, as a caller sees it: header-breaking tokens are refused,
// a malformed environment name sends nothing, the log keeps no credential and
// stays small, and token lifetimes are bounded.
#include "LogCapture.h"
#include "LoopbackListener.h"
#include "ScratchDir.h"
#include "ServiceCallTest.h"
#include "proxy_settings.h"
#include "zel_connector.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zeltest::CallbackAnswer;
using Json = nlohmann::json;

constexpr long long DAY_MILLIS = 24LL * 3600 * 1000;

long long nowMillis() {
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    return static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// A loopback port that accepts connections, closes them at once and counts them.
class CountingListener {
public:
    CountingListener() : listener_(8) {
        thread_ = std::thread([this] { acceptLoop(); });
    }
    ~CountingListener() {
        stop_ = true;
        thread_.join();
    }
    CountingListener(const CountingListener&) = delete;
    CountingListener& operator=(const CountingListener&) = delete;

    int port() const { return listener_.port(); }
    int accepted() const { return accepted_; }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client >= 0) {
                ++accepted_;
                ::close(client);
            }
        }
    }

    const zeltest::LoopbackListener listener_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TrustBoundaryTest : public zeltest::ServiceCallTest {
protected:
    std::string tokenFile() const { return appDir_ + "/ZEL_TMP/p720_services.json"; }
    Json storedEntry() const { return Json::parse(zeltest::readFile(tokenFile()))[MERCHANT]; }
    void store(const Json& entry) const {
        ::mkdir((appDir_ + "/ZEL_TMP").c_str(), 0700);
        zeltest::writeFile(tokenFile(), Json{{MERCHANT, entry}}.dump());
    }

    static void scriptAuth(const std::string& operation, int status, const Json& body) {
        sim().script({{"host", "auth"},
                      {"method", "POST"},
                      {"path", std::string("/device-authentication/v1/p720/merchants/") + MERCHANT + operation},
                      {"status", status},
                      {"body", body}});
    }

    CallbackAnswer searchFields() const {
        CallbackAnswer answer;
        getSearchFields(MERCHANT, &answer, path(), CallbackAnswer::record);
        EXPECT_EQ(1, answer.calls);
        return answer;
    }

    // A first call that registers the terminal; the tokens it stored.
    Json registered() const {
        EXPECT_EQ(EC_NO_ERROR, searchFields().code);
        sim().clearRequests();
        return storedEntry();
    }

    static long long logSize(const zeltest::LogCapture& log) {
        long long size = 0;
        for (const std::string& line : log.records()) size += static_cast<long long>(line.size()) + 1;
        return size;
    }
};

// A token that would break the request's header lines is a failed token
// exchange: nothing of it is stored, and no request carries the forged header.
TEST_F(TrustBoundaryTest, TokensThatBreakHeaderLinesAreRefused) {
    const std::string forged = "eyJhbGciOiJIUzI1NiJ9.e30.c2ln\r\nX-Forged: 1";
    struct Case {
        const char* name;
        std::function<void()> setUp;
        ErrorCode code;  // of the call that follows
    };
    const std::vector<Case> cases = {
        {"registration reply with CR LF in the access token",
         [&] {
             scriptAuth(
                 "/device-registration", 201,
                 {{"access_token", forged}, {"expires_in", 300}, {"client_id", "c-1"}, {"refresh_token", "r-1"}});
         },
         EC_EXCEPTION},
        {"registration reply with CR LF in the refresh token",
         [&] {
             scriptAuth(
                 "/device-registration", 201,
                 {{"access_token", "a.b.c"}, {"expires_in", 300}, {"client_id", "c-1"}, {"refresh_token", forged}});
         },
         EC_EXCEPTION},
        {"registration reply with a NUL and blanks in the access token",
         [&] {
             scriptAuth("/device-registration", 201,
                        {{"access_token", std::string("a.b c\0d", 7)},
                         {"expires_in", 300},
                         {"client_id", "c-1"},
                         {"refresh_token", "r-1"}});
         },
         EC_EXCEPTION},
        // A refused refresh reply is followed by a registration, which succeeds.
        {"refresh reply with CR LF in the access token",
         [&] {
             Json entry = registered();
             entry["expiryTimeMillis"] = 0;
             store(entry);
             scriptAuth("/token", 200, {{"access_token", forged}, {"expires_in", 300}, {"token_type", "Bearer"}});
         },
         EC_NO_ERROR},
        // Stored by an earlier version of the library: replaced before it is sent.
        {"stored access token with CR LF",
         [&] {
             Json entry = registered();
             entry["accessToken"] = forged;
             entry["expiryTimeMillis"] = nowMillis() + 3600 * 1000;
             store(entry);
         },
         EC_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        appDir_ = sim().makeAppDir();
        c.setUp();

        const CallbackAnswer answer = searchFields();

        EXPECT_EQ(c.code, answer.code) << answer;
        if (c.code == EC_EXCEPTION) {
            EXPECT_EQ(
                (Json{
                    {"name", "DeviceAuthenticationException"}, {"code", 4}, {"message", "Failed to get access token"}}),
                answer.json());
        }
        for (const Json& request : apiRequests()) {
            EXPECT_FALSE(hasHeader(request, "X-Forged")) << request.dump();
            EXPECT_EQ(std::string::npos, header(request, "Authorization").find("c2ln")) << request.dump();
        }
        EXPECT_EQ(std::string::npos, zeltest::readFile(tokenFile()).find("X-Forged"));
    }
}

// The environment name becomes part of every host name: anything but DNS
// labels fails the call before any connection, and the proxy functions, which
// send nothing, keep working.
TEST_F(TrustBoundaryTest, MalformedEnvironmentNamesSendNothing) {
    CountingListener listener;
    const std::string port = std::to_string(listener.port());
    const std::vector<std::string> environments = {
        "test." ZEL_SERVICE_DOMAIN_TEXT "@127.0.0.1:" + port + "/#",
        "127.0.0.1:" + port + "/#",
        "test/../x",
        "test?x=",
        "test#",
        "Test",
        "te st",
        "test..x",
        ".test",
        "test.",
        "",
        std::string(64, 'a'),
    };
    for (const std::string& environment : environments) {
        SCOPED_TRACE("zelEnvironment \"" + environment + "\"");
        sim().reset();
        appDir_ = sim().makeAppDir();
        Json parameters = Json::parse(zeltest::readFile(appDir_ + "/P720Parameters.json"));
        parameters["zelEnvironment"] = environment;
        zeltest::writeFile(appDir_ + "/P720Parameters.json", parameters.dump());

        CallbackAnswer merchants;
        getMerchants(&merchants, path(), CallbackAnswer::record);
        const CallbackAnswer fields = searchFields();

        for (const CallbackAnswer* answer : std::vector<const CallbackAnswer*>{&merchants, &fields}) {
            expectRecord(*answer, "Exception", 15);
            EXPECT_NE(std::string::npos, answer->json()["message"].get<std::string>().find("zelEnvironment"))
                << *answer;
        }
        EXPECT_EQ(0, listener.accepted());
        EXPECT_TRUE(sim().requests().empty()) << sim().requests().dump();

        ProxySettings stored{nullptr, 0, 0, DIRECT};
        initProxySettings(&stored, "proxy.local", 11, 3128, HTTP);
        setProxySettings(path(), &stored);
        freeProxySettings(&stored);
        ProxySettings read{nullptr, 0, 0, DIRECT};
        getProxySettings(path(), &read);
        EXPECT_STREQ("proxy.local", read.host);
        EXPECT_EQ(3128, read.port);
        freeProxySettings(&read);
    }
}

// At the default level no record holds the tokens or client id the library
// holds, nor the customer data a rejection echoes, whatever the reply quotes.
TEST_F(TrustBoundaryTest, RepliesQuotingCredentialsLeaveNoneInTheDefaultLog) {
    struct Case {
        const char* name;
        // Scripts the rejection from the stored tokens; returns what must not be logged.
        std::function<std::vector<std::string>(const Json&)> setUp;
        std::function<CallbackAnswer()> call;
    };
    const auto fields = [this] { return searchFields(); };
    const std::vector<Case> cases = {
        {"401 quoting the bearer token",
         [](const Json& tokens) {
             const std::string access = tokens["accessToken"];
             // Refused once, the token is renewed and the request repeated: refused twice, it fails.
             for (int i = 0; i < 2; ++i) {
                 scriptApi("GET", "/transaction/v1/transactions", 401,
                           {{"detail", "token " + access + " is not valid"}});
             }
             return std::vector<std::string>{access};
         },
         fields},
        {"refused refresh quoting the refresh token and client id",
         [this](const Json& tokens) {
             Json expired = tokens;
             expired["expiryTimeMillis"] = 0;
             store(expired);
             const std::string refresh = tokens["refreshToken"];
             const std::string client = tokens["clientId"];
             scriptAuth("/token", 400, {{"detail", "grant " + refresh + " of " + client + " revoked"}});
             scriptAuth("/device-registration", 403,
                        {{"detail", "client " + client + " with " + refresh + " is blocked"}});
             return std::vector<std::string>{refresh, client};
         },
         fields},
        {"400 echoing a card number and an e-mail",
         [](const Json&) {
             scriptApi("POST", "/transaction/v1/transactions", 400,
                       {{"detail", "invalid"}, {"pan", "4111111111111111"}, {"email", "jane.doe@example.com"}});
             return std::vector<std::string>{"4111111111111111", "jane.doe@example.com"};
         },
         [this] {
             CallbackAnswer answer;
             createTransaction(MERCHANT, R"({"pan":"4111111111111111","email":"jane.doe@example.com"})", &answer,
                               path(), CallbackAnswer::record);
             return answer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        appDir_ = sim().makeAppDir();
        const Json tokens = registered();
        const std::vector<std::string> secrets = c.setUp(tokens);
        zeltest::LogCapture log(4);

        const CallbackAnswer answer = c.call();

        EXPECT_EQ(EC_EXCEPTION, answer.code) << answer;
        EXPECT_TRUE(log.contains(3, "")) << "the failure is logged";
        for (const std::string& line : log.records()) {
            for (const std::string& secret : secrets) EXPECT_EQ(std::string::npos, line.find(secret)) << line;
        }
        // The caller's record keeps the service's body, with the tokens hidden.
        EXPECT_EQ(std::string::npos, answer.message.find(tokens["accessToken"].get<std::string>())) << answer;
        EXPECT_EQ(std::string::npos, answer.message.find(tokens["refreshToken"].get<std::string>())) << answer;
    }
}

// A reply may quote a credential in another spelling than the one the library
// holds: JSON-escaped, percent-encoded or in base64 (standard or URL-safe, at any
// alignment). None of them reaches a record, at the trace level either, nor the
// caller's error record.
TEST_F(TrustBoundaryTest, CredentialsQuotedInOtherSpellingsAreHidden) {
    const std::string access = "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ0In0.c2ln+/Zq9x";
    const std::string refresh = "r3fr+/sh-T0ken_value";
    const std::string client = "client+/id-42";
    store({{"accessToken", access},
           {"expiryTimeMillis", nowMillis() + DAY_MILLIS},
           {"refreshToken", refresh},
           {"clientId", client}});
    const auto jsonEscaped = [](const std::string& value) {
        std::string out;
        for (char c : value) out += c == '/' ? std::string("\\/") : std::string(1, c);
        return out;
    };
    const auto percentEncoded = [](const std::string& value) {
        std::string out;
        for (unsigned char c : value) {
            char escape[4];
            std::snprintf(escape, sizeof(escape), "%%%02X", c);
            out += std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' ? std::string(1, static_cast<char>(c))
                                                                            : std::string(escape);
        }
        return out;
    };
    const auto base64 = [](const std::string& value, bool urlSafe) {
        std::string out(4 * ((value.size() + 2) / 3) + 1, '\0');
        const int n =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
        out.resize(static_cast<size_t>(n));
        if (urlSafe) {
            for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
        }
        return out;
    };
    std::string quoted;
    std::vector<std::string> spellings;
    for (const std::string& secret : {access, refresh, client}) {
        const std::vector<std::string> forms = {jsonEscaped(secret),          percentEncoded(secret),
                                                base64(secret, false),        base64(secret, true),
                                                base64("k=" + secret, false), base64("q" + secret, true)};
        for (const std::string& form : forms) quoted += " [" + form + "]";
        spellings.insert(spellings.end(), forms.begin(), forms.end());
        spellings.push_back(secret);
    }
    scriptApi("GET", "/transaction/v1/transactions", 400, R"({"detail":")" + quoted + R"("})");
    zeltest::LogCapture log(6);

    const CallbackAnswer answer = searchFields();

    EXPECT_EQ(EC_EXCEPTION, answer.code) << answer;
    EXPECT_NE(std::string::npos, answer.message.find("[")) << "the body reaches the caller, masked: " << answer;
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(std::string::npos, answer.message.find(spelling)) << spelling << " in " << answer;
        for (const std::string& line : log.records()) EXPECT_EQ(std::string::npos, line.find(spelling)) << line;
    }
}

// A huge error body costs the log a bounded record, not its size; the caller
// still gets the whole body.
TEST_F(TrustBoundaryTest, HugeErrorBodiesAddOnlyAFewKilobytesToTheLog) {
    const std::string huge(2 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        int status;
        int level;
    };
    const std::vector<Case> cases = {
        {"client error, default level", 400, 4},
        {"server error, default level", 500, 4},
        {"client error, trace level", 400, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        appDir_ = sim().makeAppDir();
        registered();
        scriptApi("GET", "/transaction/v1/transactions", c.status, huge);
        zeltest::LogCapture log(c.level);

        const CallbackAnswer answer = searchFields();

        EXPECT_EQ(EC_EXCEPTION, answer.code);
        EXPECT_GT(answer.message.size(), huge.size());
        // Level 6 adds the traces of the exchange: a few records more.
        EXPECT_LT(logSize(log), c.level == 6 ? 32 * 1024 : 8 * 1024);
        bool marked = false;
        for (const std::string& line : log.records()) {
            EXPECT_LT(line.size(), 2300u);
            marked = marked || line.find("bytes") != std::string::npos;
        }
        EXPECT_TRUE(marked) << "a cut record gives its full length";
    }
}

// Lifetimes from the token service: at most 30 days, and none at all for
// zero or a negative value. A stored expiry beyond that is not trusted either.
TEST_F(TrustBoundaryTest, TokenLifetimesAreBounded) {
    struct Case {
        const char* name;
        long long expiresIn;
        long long lowest;  // of the stored expiry, relative to now
        long long highest;
    };
    const std::vector<Case> cases = {
        {"about 68 years", 2147483647LL, 30 * DAY_MILLIS - 60000, 30 * DAY_MILLIS},
        {"31 days", 31 * 24 * 3600LL, 30 * DAY_MILLIS - 60000, 30 * DAY_MILLIS},
        {"one hour", 3600, 3600 * 1000 - 60000, 3600 * 1000},
        {"zero", 0, -60000, 0},
        {"negative", -3600, -3600 * 1000 - 60000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        appDir_ = sim().makeAppDir();
        scriptAuth("/device-registration", 201,
                   {{"access_token", "life.time.token"},
                    {"expires_in", c.expiresIn},
                    {"client_id", "c-1"},
                    {"refresh_token", "r-123456"}});
        // The made-up token is taken, so that no refusal of it renews it.
        scriptApi("GET", "/transaction/v1/transactions/search/fields", 200, {{"data", Json::array()}});

        searchFields();

        const long long remaining = storedEntry()["expiryTimeMillis"].get<long long>() - nowMillis();
        EXPECT_GE(remaining, c.lowest);
        EXPECT_LE(remaining, c.highest);
    }

    // An expiry far beyond 30 days, as an earlier version stored it, leads to a refresh.
    sim().reset();
    appDir_ = sim().makeAppDir();
    Json entry = registered();
    const std::string old = entry["accessToken"];
    entry["expiryTimeMillis"] = nowMillis() + 2147483647LL * 1000;
    store(entry);
    EXPECT_EQ(EC_NO_ERROR, searchFields().code);
    EXPECT_NE(old, storedEntry()["accessToken"]);
}

}  // namespace
