// Connections to the platform are kept between the calls of one context: a
// warm call opens none, a change of proxy or of connectTo opens a new one,
// and alternating paths keep their own. Counted by the simulator's TLS
// handshakes.
#include "ByteRelay.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "proxy_settings.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const char* const MERCHANT = "2c9d4e6f-1a3b-4c5d-8e7f-9a0b1c2d3e4f";

struct Result {
    ErrorCode code = EC_UNKNOWN;
    std::string message;
};

void collect(void* context, ErrorCode code, const char* message) {
    auto* result = static_cast<Result*>(context);
    result->code = code;
    result->message = message != nullptr ? message : "";
}

void setProxy(const std::string& appDir, const char* host, int port, ProxyType type) {
    ProxySettings settings{nullptr, 0, 0, DIRECT};
    initProxySettings(&settings, host, host != nullptr ? std::strlen(host) : 0, port, type);
    setProxySettings(appDir.c_str(), &settings);
    freeProxySettings(&settings);
}

}  // namespace

class ConnectionReuse : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
    }

    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    // Handshakes the simulator completed with `host` ("api" or "auth") since the last reset.
    static int connections(const char* host) { return sim().state()["connections"][host].get<int>(); }

    void merchants(const std::string& appDir) {
        Result result;
        getMerchants(&result, appDir.c_str(), collect);
        ASSERT_EQ(EC_NO_ERROR, result.code) << result.message;
        EXPECT_TRUE(Json::parse(result.message).contains("merchants")) << result.message;
    }

    void rewriteConnectTo(const std::string& fromAddress, const std::string& toAddress) {
        const std::string file = appDir_ + "/P720Parameters.json";
        Json parameters = Json::parse(zeltest::readFile(file));
        for (auto& entry : parameters["connectTo"]) {
            std::string text = entry.get<std::string>();
            const size_t at = text.find(":" + fromAddress + ":");
            if (at != std::string::npos) text.replace(at + 1, fromAddress.size(), toAddress);
            entry = text;
        }
        zeltest::writeFile(file, parameters.dump());
    }

    // The identifier of a new transaction.
    std::string createTransactionOf(const std::string& appDir) {
        Result result;
        createTransaction(MERCHANT, R"({"amount":{"value":100,"currency":"EUR"}})", &result, appDir.c_str(), collect);
        EXPECT_EQ(EC_NO_ERROR, result.code) << result.message;
        return Json::parse(result.message, nullptr, false).value("id", "");
    }

    std::string appDir_;
};

TEST_F(ConnectionReuse, WarmCallsOpenNoConnection) {
    // The first call registers the device on the authentication host, with
    // requests that must not be sent twice and so get a connection each.
    const std::string id = createTransactionOf(appDir_);
    merchants(appDir_);
    EXPECT_EQ(1, connections("api"));
    const int auth = connections("auth");
    for (int i = 0; i < 3; ++i) {
        Result result;
        getTransactionById(MERCHANT, id.c_str(), &result, appDir_.c_str(), collect);
        EXPECT_EQ(EC_NO_ERROR, result.code) << result.message;
        createTransactionOf(appDir_);
        merchants(appDir_);
    }
    EXPECT_EQ(1, connections("api"));
    EXPECT_EQ(auth, connections("auth"));
    EXPECT_EQ(7, sim().state()["requests"]["api"].get<int>());
}

TEST_F(ConnectionReuse, ProxyChangeOpensANewConnection) {
    merchants(appDir_);
    zeltest::ByteRelay proxy;
    setProxy(appDir_, "127.0.0.1", proxy.port(), HTTP);
    merchants(appDir_);
    merchants(appDir_);
    EXPECT_EQ(2, connections("auth"));
    EXPECT_EQ(1u, proxy.targets().size());  // one tunnel, kept for the second call

    // Back to direct: the direct connection of the first call, still kept,
    // serves again; nothing goes through the proxy.
    setProxy(appDir_, nullptr, 0, DIRECT);
    merchants(appDir_);
    EXPECT_EQ(2, connections("auth"));
    EXPECT_EQ(1u, proxy.targets().size());
}

TEST_F(ConnectionReuse, ConnectToChangeOpensANewConnection) {
    merchants(appDir_);
    rewriteConnectTo("127.0.0.1", "localhost");
    merchants(appDir_);
    EXPECT_EQ(2, connections("auth"));
    merchants(appDir_);
    EXPECT_EQ(2, connections("auth"));
}

// Each path's context keeps its own connections: an application that
// alternates between two paths opens one per path, not one per call.
TEST_F(ConnectionReuse, AlternatingPathsKeepTheirConnections) {
    const std::string other = sim().makeAppDir();
    for (int i = 0; i < 3; ++i) {
        merchants(appDir_);
        merchants(other);
    }
    EXPECT_EQ(2, connections("auth"));
}
