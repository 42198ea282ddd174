// A TCP relay on a loopback port that adds a fixed round-trip time to every
// connection made through it: the connection set-up costs one round trip, and
// every byte reaches the other side half a round trip after it was sent.
// Bytes are delayed, not rate-limited, so a reply is never held up by the
// delay of the bytes before it.
#ifndef ZEL_BENCH_LATENCYRELAY_H
#define ZEL_BENCH_LATENCYRELAY_H

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelbench {

class LatencyRelay {
public:
    LatencyRelay(int targetPort, std::chrono::milliseconds roundTrip);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay&) = delete;
    LatencyRelay& operator=(const LatencyRelay&) = delete;

    int port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    struct Pipe;
    void acceptLoop();
    void relay(int client);

    int targetPort_;
    std::chrono::milliseconds roundTrip_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
};

}  // namespace zelbench

#endif
