/*
 * Wraps an httplib server, plain or TLS. A test registers handlers, calls start to serve them on a
 * free loopback port from a background thread, then stops the server explicitly or by destroying
 * it.
 */
#include "TestHttpServer.h"

#include <chrono>
#include <stdexcept>

namespace zeltest {

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {}

TestHttpServer::TestHttpServer(const std::string& certificatePath, const std::string& keyPath,
                               const std::string& clientCaPath) {
    auto server = std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str(),
                                                       clientCaPath.empty() ? nullptr : clientCaPath.c_str());
    if (!server->is_valid()) {
        throw std::runtime_error("test server: bad TLS identity");
    }
    // A server that verifies clients needs a session id context to accept
    // the resumed TLS sessions the library offers on a new connection.
    static const unsigned char SESSION_CONTEXT[] = "zel-test-server";
    // The length leaves out the array's terminating zero byte.
    SSL_CTX_set_session_id_context(server->ssl_context(), SESSION_CONTEXT, sizeof(SESSION_CONTEXT) - 1);
    server_ = std::move(server);
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: no port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until the listener runs, so a request made right after start() finds it accepting.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TestHttpServer::stop() {
    // The joinable check lets stop run twice, or without start, as happens when the destructor
    // calls it.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

}  // namespace zeltest
