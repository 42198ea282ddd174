/*
 * Accepts loopback connections on a kernel-chosen port. For each one it dials the target port and
 * runs two one-way pumps, which queue each received chunk with a due time and forward it once that
 * time has passed. The accept thread owns the listener, and each accepted connection gets a worker
 * thread kept in workers_ under lock_, so the destructor can join them all. The client-to-target
 * pump also holds its first bytes until one round trip after accept, while both directions add
 * half a round trip to every chunk. Every loop polls with a 50 ms ceiling before checking
 * stopping_ again.
 */
#include "LatencyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>
#include <string>

namespace zelbench {

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound on each poll wait, which caps how long a loop waits before checking stopping_ again.
constexpr int POLL_MS = 50;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
};

// Loops over partial sends. MSG_NOSIGNAL makes a write to a closed peer return an error instead of
// raising SIGPIPE, and a zero or negative result returns false.
bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Returns -1 when connect fails. A failed socket() already yields -1, which skips connect and is
// returned as is.
int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Moves bytes from `from` to `to`, each chunk sent `oneWay` after it arrived
// and not before `notBefore`.
void pump(int from, int to, std::chrono::milliseconds oneWay, Clock::time_point notBefore,
          const std::atomic<bool>& stopping) {
    // Chunks are queued in arrival order, and their due times never decrease, since each is
    // max(now, notBefore) plus the same oneWay on a steady clock. So only the front chunk ever
    // needs checking.
    std::deque<Chunk> queue;
    bool readerOpen = true;
    char buffer[16384];
    while (!stopping.load()) {
        int timeout = POLL_MS;
        if (!queue.empty()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now());
            // Waits until the front chunk is due, plus 1 ms, clamped to 0..50. A chunk due in 12.4
            // ms gives 12 from duration_cast and so a 13 ms wait; an overdue chunk gives 0.
            timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(wait.count() + 1, POLL_MS)));
        }
        if (readerOpen) {
            pollfd p{from, POLLIN, 0};
            // A hang-up or error also wakes poll. recv then returns 0 or -1, and both are queued
            // as an empty end marker that stops further reads.
            if (::poll(&p, 1, timeout) > 0) {
                ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
                // With a 50 ms round trip, oneWay is 25 ms. Client bytes arriving 1 ms after
                // accept are due at accepted + 50 + 25 ms, and later bytes 25 ms after they
                // arrive.
                Clock::time_point due = std::max(Clock::now(), notBefore) + oneWay;
                queue.push_back({due, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string()});
                readerOpen = n > 0;
            }
        } else if (timeout > 0) {
            ::poll(nullptr, 0, timeout);
        }
        // Sends every chunk now due. An end marker half-closes the receiver's write side, so the
        // peer sees EOF only after the data queued before it.
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            Chunk chunk = std::move(queue.front());
            queue.pop_front();
            if (chunk.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            // When the receiver is gone, shutting down reads on the source ends this direction.
            if (!sendAll(to, chunk.bytes)) {
                ::shutdown(from, SHUT_RD);
                return;
            }
        }
    }
}

}  // namespace

// Binding port 0 lets the kernel pick a free port, which getsockname reads back. The accept thread
// is started only after port_ is set.
LatencyRelay::LatencyRelay(int targetPort, std::chrono::milliseconds roundTrip)
    : targetPort_(targetPort), roundTrip_(roundTrip) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("latency relay: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined before workers_ is walked, because it is the only thread that
// appends to workers_. Workers end when their pumps see stopping_ or their sockets close.
LatencyRelay::~LatencyRelay() {
    stopping_ = true;
    acceptThread_.join();
    ::close(listener_);
    std::lock_guard<std::mutex> guard(lock_);
    for (std::thread& worker : workers_) worker.join();
}

void LatencyRelay::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted at accept, whether or not the upstream connect then succeeds.
        ++connections_;
        std::lock_guard<std::mutex> guard(lock_);
        workers_.emplace_back([this, client] { relay(client); });
    }
}

// The client's connect returns at once on loopback; holding its first bytes
// for one round trip stands in for the TCP handshake it would have waited for.
void LatencyRelay::relay(int client) {
    // The round-trip hold is measured from this instant, so time spent dialing upstream falls
    // inside the hold instead of being added to it.
    const Clock::time_point accepted = Clock::now();
    int upstream = connectLoopback(targetPort_);
    if (upstream < 0) {
        ::close(client);
        return;
    }
    noDelay(client);
    noDelay(upstream);
    const auto oneWay = roundTrip_ / 2;
    // The reverse direction runs on its own thread with no hold, since a default time_point is the
    // clock's epoch and so already past. It captures locals by reference and is joined before they
    // go out of scope.
    std::thread back([&] { pump(upstream, client, oneWay, Clock::time_point(), stopping_); });
    // Both sockets are closed only after both pumps have returned, so neither pump works on a
    // closed descriptor.
    pump(client, upstream, oneWay, accepted + roundTrip_, stopping_);
    back.join();
    ::close(upstream);
    ::close(client);
}

}  // namespace zelbench
