// The HTTP client and the API client over real mutual TLS on loopback.
#include "ByteRelay.h"
#include "ClosedPort.h"
#include "LogCapture.h"
#include "LoopbackListener.h"
#include "TransportFixture.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::ApiClient;
using tarvex::zelconnector::http::HttpClient;
using tarvex::zelconnector::http::TransportFailure;
using tarvex::zelconnector::http::request::Request;
using tarvex::zelconnector::http::request::RequestConfig;
using tarvex::zelconnector::http::request::RequestMethod;
using tarvex::zelconnector::http::response::ApiResponse;
using tarvex::zelconnector::http::response::Response;
using tarvex::zelconnector::http::response::ResponseType;
using tarvex::zelconnector::http::response::SuccessResponse;
using zelpki::CertificateBuilder;
using zelpki::PemPair;
using zeltest::closedPort;
using Json = nlohmann::json;

namespace {

// Returns the subject common name of the client certificate the server saw, or "" when the request
// came without TLS or without a peer certificate.
std::string peerCommonName(const httplib::Request& req) {
    if (req.ssl == nullptr) return "";
    // The get1 call takes a reference, which the X509_free below releases.
    X509* peer = SSL_get1_peer_certificate(req.ssl);
    if (peer == nullptr) return "";
    // The zeroed buffer keeps the result terminated even when the lookup finds no common name.
    char name[256] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof(name));
    X509_free(peer);
    return name;
}

// The client ports of the connections that requests arrived on.
class PortLog {
public:
    // A kept connection keeps its client port, so each distinct port stands for one connection
    // while requests counts every arrival.
    void add(const httplib::Request& req) {
        std::lock_guard<std::mutex> guard(lock_);
        ports_.insert(req.remote_port);
        ++requests_;
    }
    size_t connections() const {
        std::lock_guard<std::mutex> guard(lock_);
        return ports_.size();
    }
    int requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    // Mutable so the const readers can lock; the server's handlers call add from their own threads
    // while the test thread reads.
    mutable std::mutex lock_;
    std::set<int> ports_;
    int requests_ = 0;
};

}  // namespace

class HttpTransport : public zeltest::TransportFixture {};

TEST_F(HttpTransport, MutualTlsExchangeReturnsBodyAndHeaders) {
    std::string seenClient;
    std::string seenBody;
    // The handler records the client certificate's name and the body the server received.
    server().server().Post("/v1/echo", [&](const httplib::Request& req, httplib::Response& res) {
        seenClient = peerCommonName(req);
        seenBody = req.body;
        res.set_header("X-A", "1");
        res.set_header("X-B", "first");
        res.set_content(R"({"ok":true})", "application/json");
    });
    start();
    auto response = execute(RequestMethod::POST, "/v1/echo", R"({"amount":5})", {{"Content-Type", "application/json"}});
    EXPECT_EQ(ResponseType::Success, response->code());
    EXPECT_EQ(200, response->statusCode());
    EXPECT_EQ(R"({"ok":true})", response->body());
    ASSERT_NE(nullptr, response->headers());
    EXPECT_EQ("application/json", response->headers()->at("Content-Type"));
    EXPECT_EQ("1", response->headers()->at("X-A"));
    // The server saw a client certificate named "terminal", so the exchange used mutual TLS.
    EXPECT_EQ("terminal", seenClient);
    EXPECT_EQ(R"({"amount":5})", seenBody);
}

// Maps each status to what ApiClient does with it. 200 and 204 are returned as responses, and 204
// gives empty data. Any other status is thrown as a runtime_error whose text is a JSON envelope:
// 302 gives code 2 with no message but keeps Location; 404 and 600 give code 3 "Client error"; 503
// gives code 4 "Server error".
TEST_F(HttpTransport, ApiClientTurnsEachStatusClassIntoItsOutcome) {
    server().server().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        if (res.status == 302) res.set_header("Location", "/elsewhere");
        // Only 204 and 302 answer without a body, so every thrown envelope carrying a message also
        // carries the "B"-prefixed body.
        if (res.status != 204 && res.status != 302) res.set_content("B" + std::string(req.matches[1]), "text/plain");
    });
    start();
    context();
    ApiClient api("https://" + HOST + "/");

    RequestConfig ok(RequestMethod::GET, "/status/200", false, "");
    std::unique_ptr<ApiResponse> success(api.request(&ok));
    EXPECT_EQ("B200", SuccessResponse::data(success.get()));
    RequestConfig empty(RequestMethod::GET, "/status/204", false, "");
    std::unique_ptr<ApiResponse> noContent(api.request(&empty));
    EXPECT_EQ(204, noContent->statusCode());
    EXPECT_EQ("", SuccessResponse::data(noContent.get()));

    struct Case {
        int status;
        int code;
        const char* message;
    };
    for (const Case& c : {Case{302, 2, nullptr}, Case{404, 3, "Client error"}, Case{503, 4, "Server error"},
                          Case{600, 3, "Client error"}}) {
        RequestConfig config(RequestMethod::GET, "/status/" + std::to_string(c.status), false, "");
        try {
            std::unique_ptr<ApiResponse> unexpected(api.request(&config));
            ADD_FAILURE() << "no exception for " << c.status;
        } catch (const std::runtime_error& e) {
            // The exception text must parse as JSON; a plain message would throw out of the catch
            // and fail the test.
            Json envelope = Json::parse(e.what());
            EXPECT_EQ(c.code, envelope["code"]) << e.what();
            EXPECT_EQ(c.status, envelope["statusCode"]) << e.what();
            EXPECT_TRUE(envelope["headers"].is_object()) << e.what();
            if (c.message != nullptr) {
                EXPECT_EQ(c.message, envelope["message"]) << e.what();
                EXPECT_EQ("B" + std::to_string(c.status), envelope["body"]) << e.what();
            } else {
                EXPECT_FALSE(envelope.contains("message")) << e.what();
                EXPECT_EQ("/elsewhere", envelope["headers"]["Location"]) << e.what();
            }
        }
    }
}

// The query string reaches the server, and httplib orders params by key, so "limit" is the first
// name seen. With no Accept in the configuration, both JSON types are sent; an Accept the
// configuration sets replaces them.
TEST_F(HttpTransport, ApiClientJoinsUrlAndKeepsTheConfigurationsAccept) {
    std::vector<std::string> seen;
    server().server().Get(R"(/v1/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        seen.push_back(req.path + "?" + (req.params.empty() ? "" : req.params.begin()->first) + " " +
                       req.get_header_value("Accept"));
        res.set_content("{}", "application/json");
    });
    start();
    context();
    ApiClient api("https://" + HOST + "/");
    RequestConfig plain(RequestMethod::GET, "/v1/items", false, "");
    plain.query_ = "offset=0&limit=10";
    RequestConfig own(RequestMethod::GET, "/v1/share", false, "");
    own.headers_["Accept"] = "application/problem+json";
    // The temporaries delete each response at once; only what the server recorded matters.
    std::unique_ptr<ApiResponse>(api.request(&plain));
    std::unique_ptr<ApiResponse>(api.request(&own));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("/v1/items?limit application/json, application/problem+json", seen[0]);
    EXPECT_EQ("/v1/share? application/problem+json", seen[1]);
}

// With octet-stream accepted, a 2xx body is written to appDir_/octet_stream and body() returns
// that path. An error status still returns its problem JSON inline, and with only JSON accepted
// the same bytes come back inline.
TEST_F(HttpTransport, DownloadGoesToTheFileAndAFailedOneKeepsTheProblem) {
    // The length is explicit because the content starts with a zero byte.
    const std::string bytes("\x00\x01receipt\xff", 10);
    server().server().Get("/v1/file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "application/octet-stream");
    });
    server().server().Get("/v1/nofile", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"({"title":"not found"})", "application/problem+json");
    });
    start();
    const std::map<std::string, std::string> accept = {
        {"Accept", "application/octet-stream, application/problem+json"}};
    auto response = execute(RequestMethod::GET, "/v1/file", "", accept);
    EXPECT_EQ(ResponseType::Success, response->code());
    EXPECT_EQ(appDir_ + "/octet_stream", response->body());
    EXPECT_EQ(bytes, zeltest::readFile(appDir_ + "/octet_stream"));

    auto missing = execute(RequestMethod::GET, "/v1/nofile", "", accept);
    EXPECT_EQ(ResponseType::ClientError, missing->code());
    EXPECT_EQ(R"({"title":"not found"})", missing->body());

    auto json = execute(RequestMethod::GET, "/v1/file", "", {{"Accept", "application/json"}});
    EXPECT_EQ(bytes, json->body());
}

TEST_F(HttpTransport, UploadStreamsTheFileAndAMissingFileSendsNothing) {
    std::atomic<int> requests{0};
    std::string received;
    server().server().Post("/v1/upload", [&](const httplib::Request& req, httplib::Response& res) {
        ++requests;
        received = req.body;
        res.set_content("{}", "application/json");
    });
    start();
    std::string content(100000, 'r');
    content += std::string("\0\n\r end", 7);
    zeltest::writeFile(env_.path("receipt.pdf"), content);
    const std::map<std::string, std::string> octet = {{"Content-Type", "application/octet-stream"}};
    // With an octet-stream type, the body argument is a file path and the file's 100007 bytes are
    // sent, zero byte and line ends included.
    auto response = execute(RequestMethod::POST, "/v1/upload", env_.path("receipt.pdf"), octet);
    EXPECT_EQ(200, response->statusCode());
    EXPECT_EQ(content, received);
    EXPECT_EQ(1, requests.load());

    // A missing upload file fails with status -1 before anything is sent, so the server's count
    // stays at one.
    expectTransportError(failure(RequestMethod::POST, "/v1/upload", env_.path("missing.pdf"), octet), -1,
                         "Could not open upload file");
    EXPECT_EQ(1, requests.load());
}

TEST_F(HttpTransport, TransportFailuresBecomeConnectErrorEnvelopes) {
    // Routing to a closed port makes libcurl fail to connect (code 7), and the return code is also
    // logged.
    writeParameters(routeTo(closedPort()));
    expectTransportError(failure(RequestMethod::GET, "/"), 7, "CURL request failed: Couldn't connect to server");
    EXPECT_NE(std::string::npos, env_.log().find("curl_easy_perform return 7"));
}

TEST_F(HttpTransport, TimeOutsEndStalledTransfers) {
    // A peer that accepts the connection but never speaks TLS.
    const zeltest::LoopbackListener silent;
    ASSERT_NE(0, silent.port());
    writeParameters(routeTo(silent.port()));
    HttpClient::TransferLimits limits;
    limits.connectTimeoutMs = 300;
    limits.lowSpeedTimeSeconds = 1;
    context()->setTransferLimits(limits);
    auto begin = std::chrono::steady_clock::now();
    expectTransportError(failure(RequestMethod::GET, "/"), 28, "CURL request failed: Timeout was reached");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));

    // A server that answers nothing for longer than the transfer may stall.
    server().server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // The handler's 3000 ms silence exceeds the one-second low-speed limit, so the transfer
        // ends with code 28 before 2800 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        res.set_content("late", "text/plain");
    });
    start();
    context()->setTransferLimits(limits);
    begin = std::chrono::steady_clock::now();
    expectTransportError(failure(RequestMethod::GET, "/slow"), 28, "CURL request failed: Timeout was reached");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2800));
}

// The deadline of the call a transfer serves ends the transfer even when the
// exchange's own limits are far longer: a peer that accepts the connection and
// never answers holds the call until its deadline, not a moment longer, and
// the failure says a time limit ended it.
TEST_F(HttpTransport, CallDeadlineEndsATransferBeforeItsOwnLimits) {
    const zeltest::LoopbackListener silent;
    ASSERT_NE(0, silent.port());
    writeParameters(routeTo(silent.port()));

    // Every limit of the exchange is set to two minutes, and only the one-second deadline can end
    // the call.
    tarvex::zelconnector::http::TransferSettings settings = context()->transferSettings();
    settings.limits.connectTimeoutMs = 120000;
    settings.limits.exchangeTimeoutMs = 120000;
    settings.limits.lowSpeedTimeSeconds = 120;
    settings.limits.callTimeoutMs = 120000;
    const auto begin = std::chrono::steady_clock::now();
    settings.deadline = begin + std::chrono::milliseconds(1000);
    std::unique_ptr<Request> request(
        Request::Builder().url("https://" + HOST + "/").method(RequestMethod::GET, "").build());
    try {
        std::unique_ptr<Response> response(client().execute(request.get(), settings));
        ADD_FAILURE() << "a silent peer answered";
    } catch (const TransportFailure& e) {
        // Parsing without exceptions turns bad text into a discarded value, so the helper's checks
        // fail instead of the test throwing.
        expectTransportError(Json::parse(e.what(), nullptr, false), 28, "CURL request failed: Timeout was reached");
        // The outcome marks the failure as a time limit, not a transport error of another kind.
        EXPECT_TRUE(e.outcome().timedOut);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(seconds, 0.9);
    // Seconds of room for a loaded machine; the exchange's own limits are minutes.
    EXPECT_LT(seconds, 15.0);
}

// The 5000-byte body exceeds the 4096 limit both inline and as a download, and 20 headers of over
// 100 bytes each exceed 1024, so all three fail with code 23. Raising the body limit to exactly
// 5000 lets the same body through, so the limit admits a body of its own size.
TEST_F(HttpTransport, OversizedResponsesFailCleanly) {
    server().server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x'), "text/plain");
    });
    server().server().Get("/fat-headers", [](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 20; ++i) res.set_header("X-Fill-" + std::to_string(i), std::string(100, 'h'));
        res.set_content("ok", "text/plain");
    });
    start();
    HttpClient::TransferLimits limits;
    limits.maxBodyBytes = 4096;
    limits.maxDownloadBytes = 4096;
    limits.maxHeaderBytes = 1024;
    context()->setTransferLimits(limits);
    expectTransportError(failure(RequestMethod::GET, "/big"), 23, "CURL request failed: ");
    expectTransportError(failure(RequestMethod::GET, "/big", "", {{"Accept", "application/octet-stream"}}), 23,
                         "CURL request failed: ");
    expectTransportError(failure(RequestMethod::GET, "/fat-headers"), 23, "CURL request failed: ");
    limits.maxBodyBytes = 5000;
    context()->setTransferLimits(limits);
    EXPECT_EQ(5000u, execute(RequestMethod::GET, "/big")->body().size());
}

TEST_F(HttpTransport, ServerFromAnUnknownCaIsRejectedEvenWithAPlantedCaFile) {
    // The server presents a certificate signed by a root the client was never given, so
    // verification fails with code 60.
    PemPair rogueRoot = CertificateBuilder::makeRoot("Rogue Root");
    PemPair rogue = CertificateBuilder::makeLeaf(rogueRoot, HOST, {HOST});
    zeltest::writeFile(env_.path("server.pem"), rogue.certificate);
    zeltest::writeFile(env_.path("server.key"), rogue.key);
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    start();
    expectTransportError(failure(RequestMethod::GET, "/"), 60, "CURL request failed: ");

    // A CA file placed where the profile's CA file used to live adds no trust.
    const std::string folder = HttpClient::profileFolder;
    const std::string planted = folder + "/" + HttpClient::profileName + ".CA";
    std::error_code error;
    bool folderExisted = std::filesystem::exists(folder);
    std::filesystem::create_directories(folder, error);
    // Skips instead of overwriting a file already at that name or writing where the folder cannot
    // be made.
    if (error || std::filesystem::exists(planted)) {
        GTEST_SKIP() << "cannot plant " << planted;
    }
    zeltest::writeFile(planted, rogueRoot.certificate);
    // A new app path gets a fresh client, which sets its profile up again and so would read the
    // planted file if it trusted it.
    appDir_ = env_.path("fresh");  // a new path gets a client that sets its profile up again
    writeParameters(routeTo(server().port()));
    std::filesystem::create_directories(appDir_);
    Json envelope = failure(RequestMethod::GET, "/");
    // The planted file and any folder the test created are removed before the check, so they are
    // gone even when the check fails.
    std::filesystem::remove(planted, error);
    if (!folderExisted) std::filesystem::remove(folder, error);
    expectTransportError(envelope, 60, "CURL request failed: ");
}

// A certificate that is not valid yet by the device clock: the handshake
// fails as before, and the log names the clock as the likely cause.
TEST_F(HttpTransport, CertificateNotYetValidNamesTheDeviceClock) {
    // The last argument, three days in seconds, yields a server certificate that is not yet valid
    // by the clock.
    const PemPair early =
        CertificateBuilder::makeLeaf(serverRoot_, HOST, {HOST}, "", zelpki::Purpose::Server, 3 * 86400);
    zeltest::writeFile(env_.path("server.pem"), early.certificate);
    zeltest::writeFile(env_.path("server.key"), early.key);
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    start();
    // Captures log records at level 3 so the test can check the two messages that name the device
    // clock.
    const zeltest::LogCapture log(3);
    expectTransportError(failure(RequestMethod::GET, "/"), 60, "CURL request failed: ");
    EXPECT_TRUE(log.contains(3, "certificate is not yet valid by the device clock")) << log.records().size();
    EXPECT_TRUE(log.contains(3, "the device clock is the likely cause"));
}

TEST_F(HttpTransport, ServerNameIsVerifiedThroughConnectTo) {
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    server().start();
    // connectTo sends other.zel.test to the loopback server, whose certificate names HOST instead,
    // so the name check fails with 60 even though the address is right.
    writeParameters(R"({"connectTo":["other.zel.test:443:127.0.0.1:)" + std::to_string(server().port()) + "\"]}");
    Request::Builder builder;
    std::unique_ptr<Request> request(builder.url("https://other.zel.test/").get().build());
    try {
        std::unique_ptr<Response>(client().execute(request.get(), context()->transferSettings()));
        FAIL() << "host name not verified";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(60, Json::parse(e.what())["statusCode"]);
    }
}

TEST_F(HttpTransport, ClientIdentityIsRequired) {
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    start();
    // A certificate from a CA the server does not know is refused by the server.
    PemPair stranger = CertificateBuilder::makeLeaf(CertificateBuilder::makeRoot("Other Terminal CA"), "stranger");
    // A client certificate from a CA the server does not know makes the server refuse the
    // handshake, reported as code 5.
    env_.installClientIdentity(stranger.certificate, stranger.key);
    Json refused = failure(RequestMethod::GET, "/");
    EXPECT_EQ(5, refused["code"]);
    // The refusal reaches the client during or right after the handshake.
    const int status = refused["statusCode"];
    // The refusal can surface as a handshake, send or receive error, depending on when the client
    // notices it.
    EXPECT_TRUE(status == 35 || status == 55 || status == 56) << refused;

    // Without a stored identity no profile is made and nothing is sent.
    std::filesystem::remove_all(env_.platformDir() + "/profiles/VALTRUST");
    appDir_ = env_.path("fresh");
    std::filesystem::create_directories(appDir_);
    expectTransportError(failure(RequestMethod::GET, "/"), -1, "SSL profile not created");
    EXPECT_NE(std::string::npos, env_.log().find("Load profile fail"));
    EXPECT_NE(std::string::npos, env_.log().find("Create profile fail: -1"));
}

// The one test of the tunnel at the transport: the exported functions' test
// (ProxyTunnelTest) shows that setProxySettings reaches it.
TEST_F(HttpTransport, ProxyFromTheParametersFileCarriesTheTunnel) {
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    // A bare IPv6 address too: the proxy URL gets its brackets.
    for (const char* address : {"::1", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        zeltest::ByteRelay relay(address);
        start(R"(,"proxySettings":{"host":")" + std::string(address) + R"(","port":)" + std::to_string(relay.port()) +
              R"(,"type":1})");
        EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());
        ASSERT_EQ(1u, relay.targets().size());
        EXPECT_EQ("127.0.0.1:" + std::to_string(server().port()), relay.targets()[0]);
    }
    zeltest::ByteRelay proxy;
    start(R"(,"proxySettings":{"host":"127.0.0.1","port":)" + std::to_string(proxy.port()) + R"(,"type":1})");
    EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());
    ASSERT_EQ(1u, proxy.targets().size());

    // The settings are read for every request: a dead proxy now fails it.
    start(R"(,"proxySettings":{"host":"127.0.0.1","port":)" + std::to_string(closedPort()) + R"(,"type":1})");
    EXPECT_EQ(5, failure(RequestMethod::GET, "/")["code"]);

    // A direct route is no error; an unknown type is, and goes direct too.
    env_.clearLog();
    // Type 0 routes directly and logs nothing about the type.
    start(R"(,"proxySettings":{"host":"127.0.0.1","port":1,"type":0})");
    EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());
    EXPECT_EQ(std::string::npos, env_.log().find("Proxy type unknown"));
    // Type 7 logs "Proxy type unknown" at level 3 yet still routes directly, so the proxy's target
    // count stays at one.
    start(R"(,"proxySettings":{"host":"127.0.0.1","port":1,"type":7})");
    EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());
    EXPECT_NE(std::string::npos, env_.log().find("3 P720Context.cpp"));
    EXPECT_NE(std::string::npos, env_.log().find("Proxy type unknown"));
    EXPECT_EQ(1u, proxy.targets().size());
}

TEST_F(HttpTransport, UsableLinkIsBoundOnEveryTransfer) {
    server().server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "a/b"); });
    start();
    EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());  // every link down: nothing bound
    // pcl0 exists on no build machine: binding to it must fail the transfer,
    // the first time and every time after.
    env_.writeLinks(R"({"pcl0":"up"})");
    expectTransportError(failure(RequestMethod::GET, "/"), 45, "CURL request failed: ");
    expectTransportError(failure(RequestMethod::GET, "/"), 45, "CURL request failed: ");
    EXPECT_NE(std::string::npos, env_.log().find("new interface: 9"));
    // An empty links file leaves nothing to bind, and transfers succeed again.
    env_.writeLinks("{}");
    EXPECT_EQ("x", execute(RequestMethod::GET, "/")->body());
}

TEST_F(HttpTransport, SecretsNeverReachTheLog) {
    server().server().Post("/token", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token":"ACCESS-SECRET-1","expires_in":300,"refresh_token":"REFRESH-SECRET-2"})",
                        "application/json");
    });
    server().server().Post("/v1/transactions", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content(R"({"id":"tx-1"})", "application/json");
    });
    start();
    auto token =
        execute(RequestMethod::POST, "/token",
                "client_id=terminal-7&grant_type=refresh_token&refresh_token=OLD-REFRESH-3&scope=offline_access"
                "&client_secret=CLIENT-SECRET-4",
                {{"Content-Type", "application/x-www-form-urlencoded"}});
    // Redaction applies only to the log; the caller still gets the full token response.
    EXPECT_NE(std::string::npos, token->body().find("ACCESS-SECRET-1"));  // the caller still gets it
    execute(RequestMethod::POST, "/v1/transactions", R"({"amount":12,"access_token":"BODY-SECRET-5"})",
            {{"Authorization", "Bearer BEARER-SECRET-6"}, {"Content-Type", "application/json"}});

    const std::string log = env_.log();
    // Tokens in form fields, JSON fields, the bearer header and the response body must all appear
    // only as *** in the log.
    for (const char* secret : {"ACCESS-SECRET-1", "REFRESH-SECRET-2", "OLD-REFRESH-3", "CLIENT-SECRET-4",
                               "BODY-SECRET-5", "BEARER-SECRET-6"}) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    }
    // Everything else of the trace is still there.
    EXPECT_NE(std::string::npos, log.find("curl_easy_perform url: https://" + HOST + "/token"));
    EXPECT_NE(std::string::npos,
              log.find("curl_easy_perform headers: Authorization: *** Content-Type: application/json"));
    EXPECT_NE(std::string::npos, log.find("client_id=***&grant_type=refresh_token&refresh_token=***"));
    EXPECT_NE(std::string::npos, log.find(R"(curl_easy_perform body: {"amount":12,"access_token":"***"})"));
    EXPECT_NE(std::string::npos, log.find("curl_easy_perform return 0 - 201"));
    EXPECT_NE(std::string::npos, log.find(R"(curl_easy_perform return body {"id":"tx-1"})"));
}

// Warm calls travel on the connection of the first one. A POST without an
// idempotency key gets a connection of its own, since libcurl resends a
// request whose kept connection turned out closed.
TEST_F(HttpTransport, WarmCallsShareOneConnectionUnlessReuseIsOff) {
    PortLog ports;
    auto answer = [&ports](const httplib::Request& req, httplib::Response& res) {
        ports.add(req);
        res.set_content(req.body.empty() ? "ok" : req.body, "text/plain");
    };
    server().server().Get("/item", answer);
    server().server().Post("/item", answer);
    start();
    // Reuse is on by default, and the last step turns it back on after the test switches it off.
    ASSERT_TRUE(client().connectionReuse());

    for (int i = 0; i < 3; ++i) execute(RequestMethod::GET, "/item");
    EXPECT_EQ(1u, ports.connections());
    // A POST carrying an idempotency key may travel on the kept connection.
    execute(RequestMethod::POST, "/item", "body", {{"X-ZEL-Idempotency-Key", "k-1"}});
    EXPECT_EQ(1u, ports.connections());
    // A POST without a key opens a second connection; the GET after it goes back to a kept one and
    // opens no third.
    EXPECT_EQ("once", execute(RequestMethod::POST, "/item", "once")->body());
    EXPECT_EQ(2u, ports.connections());
    execute(RequestMethod::GET, "/item");  // back on the first connection
    EXPECT_EQ(2u, ports.connections());

    client().setConnectionReuse(false);
    // With reuse off, each of the two GETs opens its own connection, giving four in all.
    for (int i = 0; i < 2; ++i) execute(RequestMethod::GET, "/item");
    EXPECT_EQ(4u, ports.connections());
    client().setConnectionReuse(true);
    // Eight requests: three GETs, two POSTs, one GET and two GETs.
    EXPECT_EQ(8, ports.requests());
}

// A server that verifies clients but cannot resume the sessions it issued
// fails the handshake of a new connection that offers one; the call is made
// again with a full handshake and later calls offer no session.
TEST_F(HttpTransport, ServerThatCannotResumeSessionsStillAnswers) {
    PortLog ports;
    auto answer = [&ports](const httplib::Request& req, httplib::Response& res) {
        ports.add(req);
        // Connection: close forces a new connection for every call, so each call would offer the
        // session it got before.
        res.set_header("Connection", "close");
        res.set_content(req.body.empty() ? "ok" : req.body, "text/plain");
    };
    server().server().Get("/item", answer);
    server().server().Post("/item", answer);
    // Clearing the session id context leaves the server unable to resume its sessions; the cast
    // reaches httplib's SSL server for its context.
    SSL_CTX_set_session_id_context(static_cast<httplib::SSLServer&>(server().server()).ssl_context(), nullptr, 0);
    start();

    EXPECT_EQ("ok", execute(RequestMethod::GET, "/item")->body());
    EXPECT_EQ("sent once", execute(RequestMethod::POST, "/item", "sent once")->body());
    EXPECT_EQ("ok", execute(RequestMethod::GET, "/item")->body());
    // Three requests on three connections mean the failed resumption never reached a handler and
    // the POST arrived once.
    EXPECT_EQ(3, ports.requests());
    EXPECT_EQ(3u, ports.connections());
    const std::string log = env_.log();
    const std::string warning = "sessions are no longer kept";
    EXPECT_NE(std::string::npos, log.find(warning));
    // The first and last match are the same place, so the warning is logged exactly once.
    EXPECT_EQ(log.find(warning), log.rfind(warning));
}

// A kept handle keeps its options from one transfer to the next: nothing a
// request set up (method, body, upload, headers, a reroute) may reach the
// next request on it. One thread, so every request runs on the same handle.
TEST_F(HttpTransport, KeptHandleCarriesNothingOfTheRequestBefore) {
    std::vector<std::string> seen;
    auto record = [&seen](const httplib::Request& req, httplib::Response& res) {
        // Each arrival is recorded as method, path, body, Content-Length ("-" if absent) and
        // whether X-Once came along.
        seen.push_back(req.method + " " + req.path + " [" + req.body + "] " +
                       (req.has_header("Content-Length") ? req.get_header_value("Content-Length") : "-") + " " +
                       (req.has_header("X-Once") ? "X-Once" : "-"));
        res.set_content("s", "text/plain");
    };
    for (const char* path : {"/a", "/b"}) {
        server().server().Get(path, record);
        server().server().Post(path, record);
        server().server().Put(path, record);
        server().server().Patch(path, record);
        server().server().Delete(path, record);
    }
    start();
    zeltest::writeFile(env_.path("upload.bin"), "uploaded");
    const std::map<std::string, std::string> octet = {{"Content-Type", "application/octet-stream"}};
    const std::map<std::string, std::string> keyed = {{"X-ZEL-Idempotency-Key", "k"}, {"X-Once", "1"}};

    execute(RequestMethod::POST, "/a", "first", keyed);
    execute(RequestMethod::GET, "/a");
    execute(RequestMethod::POST, "/a", env_.path("upload.bin"), octet);
    execute(RequestMethod::POST, "/a", "plain", keyed);
    execute(RequestMethod::PUT, "/a", "put");
    execute(RequestMethod::HEAD, "/a");
    execute(RequestMethod::DELETE, "/b");
    execute(RequestMethod::PATCH, "/b", "patched");
    execute(RequestMethod::GET, "/b");
    // Bodies, lengths and X-Once appear only on requests that set them. The GET after a POST, the
    // HEAD and the DELETE arrive without body or length, and the upload after a keyed POST carries
    // no X-Once.
    const std::vector<std::string> expected = {
        "POST /a [first] 5 X-Once", "GET /a [] - -",          "POST /a [uploaded] 8 -",
        "POST /a [plain] 5 X-Once", "PUT /a [put] 3 -",       "HEAD /a [] - -",
        "DELETE /b [] - -",         "PATCH /b [patched] 7 -", "GET /b [] - -"};
    EXPECT_EQ(expected, seen);

    // A reroute changed and changed back: each request goes where the
    // settings say, on the same handle.
    zeltest::TestHttpServer other(env_.path("server.pem"), env_.path("server.key"), env_.path("client-ca.pem"));
    std::atomic<int> otherRequests{0};
    other.server().Get("/a", [&](const httplib::Request&, httplib::Response& res) {
        ++otherRequests;
        res.set_content("o", "text/plain");
    });
    other.start();
    writeParameters(routeTo(other.port()));
    EXPECT_EQ("o", execute(RequestMethod::GET, "/a")->body());
    writeParameters(routeTo(server().port()));
    EXPECT_EQ("s", execute(RequestMethod::GET, "/a")->body());
    // Exactly one request reached the second server, so the route back took effect on the very
    // next request.
    EXPECT_EQ(1, otherRequests.load());
}
