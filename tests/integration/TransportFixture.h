// The fixture of the transport tests: a client whose identity and operator root
// are installed in a fresh platform directory, and the service host HOST routed
// to a local HTTPS server. The server's certificate (for HOST) comes from the
// operator root; the client's from a terminal CA, whose certificates the server
// demands unless a test says otherwise before it first asks for the server.
#ifndef ZEL_TESTS_INTEGRATION_TRANSPORTFIXTURE_H
#define ZEL_TESTS_INTEGRATION_TRANSPORTFIXTURE_H

#include "CertificateBuilder.h"
#include "ScratchDir.h"
#include "TestHttpServer.h"
#include "TransportTestEnv.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace zeltest {

class TransportFixture : public ::testing::Test {
protected:
    static inline const std::string HOST{"service.zel.test"};

    TransportFixture()
        : serverRoot_(zelpki::CertificateBuilder::makeRoot("Operator Root")),
          clientRoot_(zelpki::CertificateBuilder::makeRoot("Terminal CA")),
          appDir_(env_.path("app")) {
        const zelpki::PemPair server = zelpki::CertificateBuilder::makeLeaf(serverRoot_, HOST, {HOST});
        const zelpki::PemPair client = zelpki::CertificateBuilder::makeLeaf(clientRoot_, "terminal");
        writeFile(env_.path("server.pem"), server.certificate);
        writeFile(env_.path("server.key"), server.key);
        writeFile(env_.path("root.pem"), serverRoot_.certificate);
        writeFile(env_.path("client-ca.pem"), clientRoot_.certificate);
        env_.installOperatorRoot(serverRoot_.certificate);
        env_.installClientIdentity(client.certificate, client.key);
    }

    // The client keeps its connection to the server open; closing it here
    // lets the server stop at once.
    void TearDown() override {
        using tarvex::zelconnector::P720Context;
        if (P720Context* current = P720Context::getInstance()) current->httpClient.closeConnections();
    }

    // Register handlers before start().
    TestHttpServer& server() {
        if (!server_) {
            server_ = std::make_unique<TestHttpServer>(env_.path("server.pem"), env_.path("server.key"),
                                                       requireClientCertificate_ ? env_.path("client-ca.pem") : "");
        }
        return *server_;
    }

    // Starts the server and routes the service host to it.
    void start(const std::string& extraParameters = "") {
        if (server().port() == 0) server().start();
        writeParameters(routeTo(server().port(), extraParameters));
    }

    static std::string routeTo(int port, const std::string& extraParameters = "") {
        return R"({"connectTo":[")" + HOST + ":443:127.0.0.1:" + std::to_string(port) + "\"]" + extraParameters + "}";
    }

    void writeParameters(const std::string& json) const {
        std::filesystem::create_directories(appDir_);
        writeFile(appDir_ + "/P720Parameters.json", json);
    }

    tarvex::zelconnector::P720Context* context() const {
        return tarvex::zelconnector::P720Context::getInstance(appDir_);
    }
    tarvex::zelconnector::http::HttpClient& client() const { return context()->httpClient; }

    std::unique_ptr<tarvex::zelconnector::http::response::Response> execute(
        tarvex::zelconnector::http::request::RequestMethod method, const std::string& path,
        const std::string& body = "", const std::map<std::string, std::string>& headers = {}) const {
        tarvex::zelconnector::http::request::Request::Builder builder;
        builder.url("https://" + HOST + path).method(method, body);
        for (const auto& header : headers) builder.header(header.first, header.second);
        std::unique_ptr<tarvex::zelconnector::http::request::Request> request(builder.build());
        return std::unique_ptr<tarvex::zelconnector::http::response::Response>(
            client().execute(request.get(), context()->transferSettings()));
    }

    // The envelope thrown by a failing exchange.
    nlohmann::json failure(tarvex::zelconnector::http::request::RequestMethod method, const std::string& path,
                           const std::string& body = "", const std::map<std::string, std::string>& headers = {}) const {
        try {
            execute(method, path, body, headers);
        } catch (const std::runtime_error& e) {
            nlohmann::json envelope = nlohmann::json::parse(e.what(), nullptr, false);
            EXPECT_FALSE(envelope.is_discarded()) << e.what();
            return envelope;
        }
        ADD_FAILURE() << "no exception";
        return nlohmann::json();
    }

    static void expectTransportError(const nlohmann::json& envelope, int statusCode, const std::string& errorStart) {
        EXPECT_EQ(5, envelope.value("code", -1)) << envelope;
        EXPECT_EQ(statusCode, envelope.value("statusCode", 0)) << envelope;
        const std::string error = envelope["headers"].value("error", "");
        EXPECT_EQ(0u, error.find(errorStart)) << error;
    }

    TransportTestEnv env_;
    zelpki::PemPair serverRoot_;
    zelpki::PemPair clientRoot_;
    std::string appDir_;
    bool requireClientCertificate_ = true;
    std::unique_ptr<TestHttpServer> server_;
};

}  // namespace zeltest

#endif
