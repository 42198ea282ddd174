// A minimal HTTP CONNECT proxy on a loopback port (of 127.0.0.1, or of the
// address given, such as "::1"): it tunnels each connection to the target the
// client names and records those targets.
#ifndef ZEL_TESTS_CONNECTPROXY_H
#define ZEL_TESTS_CONNECTPROXY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

class ConnectProxy {
public:
    explicit ConnectProxy(const std::string& address = "127.0.0.1");
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return port_; }
    // "host:port" of every CONNECT request received, in order.
    std::vector<std::string> targets() const;

private:
    void acceptLoop();
    void serve(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> connections_;
    std::vector<std::string> targets_;
};

}  // namespace zeltest

#endif
