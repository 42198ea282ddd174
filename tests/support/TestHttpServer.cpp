#include "TestHttpServer.h"

#include <chrono>
#include <stdexcept>

namespace zeltest {

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {}

TestHttpServer::TestHttpServer(const std::string& certificatePath, const std::string& keyPath,
                               const std::string& clientCaPath)
    : server_(std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str(),
                                                   clientCaPath.empty() ? nullptr : clientCaPath.c_str())) {
    if (!server_->is_valid()) {
        throw std::runtime_error("test server: bad TLS identity");
    }
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: no port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TestHttpServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

}  // namespace zeltest
