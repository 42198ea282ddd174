// An HTTP or HTTPS server on a loopback port, run on its own thread, for
// transport tests that need answers the platform simulator does not give.
#ifndef ZEL_TESTS_TESTHTTPSERVER_H
#define ZEL_TESTS_TESTHTTPSERVER_H

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace zeltest {

class TestHttpServer {
public:
    // Plain HTTP.
    TestHttpServer();
    // HTTPS with the given identity; a non-empty `clientCaPath` makes a
    // client certificate issued by that CA mandatory.
    TestHttpServer(const std::string& certificatePath, const std::string& keyPath,
                   const std::string& clientCaPath = "");
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Register handlers before start().
    httplib::Server& server() { return *server_; }
    void start();
    void stop();
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace zeltest

#endif
