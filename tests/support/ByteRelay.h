// A TCP relay on a loopback port that carries bytes both ways between each client
// and its target, in one of two forms:
// - a minimal HTTP CONNECT proxy (on 127.0.0.1, or on the address given, such as
//   "::1"): each client names its target in a CONNECT request, which is recorded;
// - a relay to a fixed loopback port that adds a round-trip time to every
//   connection: the set-up costs one round trip, and every byte reaches the other
//   side half a round trip after it was sent. Bytes are delayed, not rate-limited,
//   so a reply is never held up by the delay of the bytes before it;
// - a lossy relay to a fixed loopback port that, at random, closes a connection
//   as the answer to what the client sent comes back: a mobile link that drops
//   while the service's answer is under way.
#ifndef ZEL_TESTS_BYTERELAY_H
#define ZEL_TESTS_BYTERELAY_H

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeltest {

class ByteRelay {
public:
    // The CONNECT proxy.
    explicit ByteRelay(const std::string& address = "127.0.0.1");
    // The relay to 127.0.0.1:targetPort with a round-trip time.
    ByteRelay(int targetPort, std::chrono::milliseconds roundTrip);
    // The lossy relay to 127.0.0.1:targetPort: the first bytes coming back
    // after the client sent some are dropped with the connection with
    // probability `answerLoss` (0 to 1).
    ByteRelay(int targetPort, double answerLoss);
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_.load(); }
    // Connections the lossy relay closed as an answer came back.
    int dropped() const { return dropped_.load(); }
    // "host:port" of every CONNECT request received, in order.
    std::vector<std::string> targets() const;

private:
    void listen(const std::string& address);
    void acceptLoop();
    void serve(int client);
    void serveLossy(int client, int upstream);
    // The upstream connection of a proxy client, after its CONNECT request; -1 when
    // there is none. The client has had its answer.
    int openTunnel(int client);

    int targetPort_ = 0;  // 0: a CONNECT proxy
    std::chrono::milliseconds roundTrip_{0};
    double answerLoss_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> dropped_{0};
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<std::string> targets_;
};

}  // namespace zeltest

#endif
