// The HTTP and API clients against the platform simulator over mutual TLS.
#include "CertificateBuilder.h"
#include "LogCapture.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::ApiClient;
using tarvex::zelconnector::http::HttpClient;
using tarvex::zelconnector::http::request::RequestConfig;
using tarvex::zelconnector::http::request::RequestMethod;
using tarvex::zelconnector::http::response::ApiResponse;
using tarvex::zelconnector::http::response::SuccessResponse;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

// Merchant identifier placed in the registration and token paths sent to the simulator.
const std::string MERCHANT = "6a1f3b52-8c0d-4e7a-9b1e-2d4c6f8a0b13";

// Sends the request and returns the success payload, and the unique_ptr frees the response the
// client hands back. For a download the payload is the path of the file written, as the receipt
// test shows.
std::string data(ApiClient& client, RequestConfig& config) {
    std::unique_ptr<ApiResponse> response(client.request(&config));
    return SuccessResponse::data(response.get());
}

// The envelope of a failing request.
Json failure(ApiClient& client, RequestConfig& config) {
    // A failing request throws runtime_error whose message is the JSON envelope. Any response
    // returned is freed when the try block ends.
    try {
        std::unique_ptr<ApiResponse> response(client.request(&config));
    } catch (const std::runtime_error& e) {
        return Json::parse(e.what());
    }
    // No exception: records a non-fatal failure and returns a null Json instead of an envelope.
    ADD_FAILURE() << "no exception";
    return Json();
}

}  // namespace

// Each test starts from a reset simulator and a fresh application folder. getInstance(appDir_)
// runs before client(), so the no-argument form used there returns the context for this folder.
class SimTransport : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
        P720Context::getInstance(appDir_);
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }
    HttpClient& client() { return P720Context::getInstance()->httpClient; }

    std::string appDir_;
};

// Registration, a refresh with the token form and a bearer-token request: the
// tokens travel, and none of them reaches the log.
TEST_F(SimTransport, TokenFlowKeepsEverySecretOutOfTheLog) {
    // Created first, so every record of the exchanges below is captured at the level that the
    // contains checks query.
    zeltest::LogCapture log(6);
    ApiClient auth(sim().authBaseUrl());
    ApiClient transactions(sim().apiBaseUrl() + "/transaction/");

    // Registration sends an empty body to the auth host. Its reply supplies the three values used
    // by the later requests and by the secret checks.
    RequestConfig registration(RequestMethod::POST, "/v1/p720/merchants/" + MERCHANT + "/device-registration", false,
                               "");
    Json registered = Json::parse(data(auth, registration));
    const std::string firstAccess = registered["access_token"];
    const std::string refreshToken = registered["refresh_token"];
    const std::string clientId = registered["client_id"];

    // The refresh is sent as a form body, which is why its content type is set to the form media
    // type.
    RequestConfig refresh(
        RequestMethod::POST, "/v1/p720/merchants/" + MERCHANT + "/token", false,
        "client_id=" + clientId + "&grant_type=refresh_token&refresh_token=" + refreshToken + "&scope=offline_access");
    refresh.headers_["Content-Type"] = ApiClient::FormUrlEncMediaType;
    const std::string access = Json::parse(data(auth, refresh))["access_token"];

    RequestConfig create(RequestMethod::POST, "/v1/transactions", true, R"({"amount":{"value":100,"currency":"EUR"}})");
    create.headers_["Content-Type"] = "application/json";
    create.headers_["X-ZEL-Idempotency-Key"] = "0190f3c2-7d2a-7b1e-9c3d-5e6f7a8b9c0d";
    create.headers_["Authorization"] = "Bearer " + access;
    // Only this request goes to the api host, which is why exactly one recorded request is
    // expected.
    EXPECT_TRUE(Json::parse(data(transactions, create)).contains("id"));

    Json recorded = sim().requests("api");
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ("Bearer " + access, recorded[0]["headers"]["Authorization"]);
    // The recorded client subject shows the terminal certificate was presented in the mutual TLS
    // handshake.
    EXPECT_EQ("/O=ZEL Platform Simulator/CN=zel-terminal-sim", recorded[0]["clientSubject"]);

    bool traced = false;
    // Every record is scanned for all three tokens. traced confirms that the transfer's result 0
    // and status 201 were logged at all.
    for (const std::string& record : log.records()) {
        for (const std::string& secret : {firstAccess, refreshToken, access}) {
            EXPECT_EQ(std::string::npos, record.find(secret)) << record;
        }
        traced = traced || record.find("curl_easy_perform return 0 - 201") != std::string::npos;
    }
    EXPECT_TRUE(traced);
    // The form body and the bearer header do reach the log, with their secrets masked as ***.
    EXPECT_TRUE(log.contains(6, "grant_type=refresh_token&refresh_token=***&scope=offline_access"));
    EXPECT_TRUE(log.contains(6, "Authorization: ***"));
}

// A receipt file goes up from a file and comes back down into the download file.
TEST_F(SimTransport, ReceiptFileTravelsBothWays) {
    ApiClient auth(sim().authBaseUrl());
    RequestConfig registration(RequestMethod::POST, "/v1/p720/merchants/" + MERCHANT + "/device-registration", false,
                               "");
    const std::string bearer = "Bearer " + Json::parse(data(auth, registration))["access_token"].get<std::string>();

    ApiClient receipts(sim().apiBaseUrl() + "/digital-receipt");
    RequestConfig create(RequestMethod::POST, "/v1/receipts", false, R"({"types":["MERCHANT"]})");
    create.headers_["Content-Type"] = "application/json";
    create.headers_["Authorization"] = bearer;
    const std::string id = Json::parse(data(receipts, create))["id"];

    // 300000 bytes of i*7 truncated to char, NUL bytes included, so the round trip must preserve
    // arbitrary binary content.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    zeltest::writeFile(appDir_ + "/merchant.pdf", bytes);
    // The body argument here is a file path. The service reports the size it received, which must
    // equal the bytes written.
    RequestConfig upload(RequestMethod::POST, "/v1/receipts/" + id + "/upload", false, appDir_ + "/merchant.pdf");
    upload.query_ = "receiptType=MERCHANT";
    upload.headers_["Content-Type"] = ApiClient::OctetMediaType;
    upload.headers_["Authorization"] = bearer;
    EXPECT_EQ(static_cast<long>(bytes.size()), Json::parse(data(receipts, upload))["size"].get<long>());

    RequestConfig download(RequestMethod::GET, "/v1/receipts/" + id + "/download", false, "");
    download.query_ = "receiptType=MERCHANT";
    download.headers_["Accept"] = "application/octet-stream, application/problem+json";
    download.headers_["Authorization"] = bearer;
    // The download's payload is the path appDir_/octet_stream, and that file must hold exactly the
    // uploaded bytes.
    EXPECT_EQ(appDir_ + "/octet_stream", data(receipts, download));
    EXPECT_EQ(bytes, zeltest::readFile(appDir_ + "/octet_stream"));
}

// Scripted replies and faults of the simulator, each ending in its envelope.
TEST_F(SimTransport, StatusClassesAndFaultsGiveTheirEnvelopes) {
    // Tight limits make the faults end quickly. One second without progress ends the stall, and
    // the endless body and huge headers overrun the 256 KiB and 64 KiB caps.
    HttpClient::TransferLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    limits.maxBodyBytes = 256 * 1024;
    limits.maxHeaderBytes = 64 * 1024;
    P720Context::getInstance()->setTransferLimits(limits);
    ApiClient api(sim().apiBaseUrl() + "/configuration");

    // code is the envelope class: 3 for 404, 4 for 503, 2 for the unfollowed 302, and 5 for
    // transport faults. statusCode is the HTTP status, or libcurl's result code for faults.
    const struct {
        Json script;
        int code;
        int statusCode;
    } cases[] = {
        {{{"status", 404}, {"body", {{"title", "missing"}}}}, 3, 404},
        {{{"status", 503}, {"body", "busy"}}, 4, 503},
        {{{"status", 302}, {"headers", {{"Location", "/x"}}}}, 2, 302},
        {{{"fault", "close"}}, 5, 52},    // empty reply
        {{{"fault", "stall"}}, 5, 28},    // no progress: time-out
        {{{"fault", "endless"}}, 5, 23},  // body beyond the cap
        {{{"fault", "hugeHeaders"}}, 5, 23},
    };
    for (const auto& c : cases) {
        // Reset for each case so an earlier script cannot answer this request.
        sim().reset();
        // For ever: a GET meeting a transient failure is asked again.
        Json script = c.script;
        script["times"] = -1;
        sim().script(script);
        // On a kept connection libcurl would send the request once more after
        // the fault; each fault here meets a new connection.
        client().closeConnections();
        RequestConfig config(RequestMethod::GET, "/v1/anything", false, "");
        Json envelope = failure(api, config);
        EXPECT_EQ(c.code, envelope["code"]) << c.script << " " << envelope;
        EXPECT_EQ(c.statusCode, envelope["statusCode"]) << c.script << " " << envelope;
        // Transport faults carry the libcurl message under headers.error, starting with the prefix
        // checked here.
        if (c.code == 5) {
            EXPECT_EQ(0u, envelope["headers"]["error"].get<std::string>().find("CURL request failed: ")) << envelope;
        }
    }
    // Leaves no scripted fault behind for later tests that share the simulator.
    sim().reset();
}

// A terminal whose certificate the platform does not know is refused at the
// TLS handshake.
TEST_F(SimTransport, ForeignClientCertificateIsRefused) {
    // A platform folder that keeps the simulator's trust and link files but swaps in a client
    // identity from a foreign CA under the same subject name.
    zeltest::ScratchDir dir;
    const std::string platform = dir / "platform";
    std::filesystem::create_directories(platform + "/profiles/VALTRUST");
    std::filesystem::copy(sim().platformDir() + "/trust", platform + "/trust");
    std::filesystem::copy_file(sim().platformDir() + "/links.json", platform + "/links.json");
    zelpki::PemPair foreign =
        zelpki::CertificateBuilder::makeLeaf(zelpki::CertificateBuilder::makeRoot("Foreign CA"), "zel-terminal-sim");
    zeltest::writeFile(platform + "/profiles/VALTRUST/cert.pem", foreign.certificate);
    zeltest::writeFile(platform + "/profiles/VALTRUST/key.pem", foreign.key);
    // The previous value is restored after the request, because the simulator environment is
    // shared with the other tests.
    const std::string saved = std::getenv("ZEL_PLATFORM_DIR");
    ::setenv("ZEL_PLATFORM_DIR", platform.c_str(), 1);
    // The variable is set before a context is requested for a new folder, and the test relies on
    // that context picking up the foreign profile.
    P720Context::getInstance(sim().makeAppDir());

    ApiClient auth(sim().authBaseUrl());
    RequestConfig merchants(RequestMethod::GET, "/v1/p720/merchants", false, "");
    Json envelope = failure(auth, merchants);
    ::setenv("ZEL_PLATFORM_DIR", saved.c_str(), 1);
    EXPECT_EQ(5, envelope["code"]);
    const int status = envelope["statusCode"];
    // The refusal is accepted as any of these libcurl result codes, depending on where the
    // handshake breaks off.
    EXPECT_TRUE(status == 35 || status == 55 || status == 56) << envelope;
    // No request reached the auth host, because the connection ended before any HTTP was
    // exchanged.
    EXPECT_TRUE(sim().requests("auth").empty());
}
