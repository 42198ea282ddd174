/*
 * Runs a TCP relay on a loopback port: the constructor binds and listens, then an accept thread
 * polls the listener and starts one worker thread per client, each running serve. serve picks the
 * upstream, either a fixed loopback port or the target named in a CONNECT request through
 * openTunnel, then forwards with serveLossy or with two pump loops, one per direction, that hold
 * each chunk until its due time. The loops poll in POLL_MS steps and watch stopping_, which the
 * destructor sets before joining the accept thread and then the workers; lock_ guards the worker
 * list and the recorded CONNECT targets.
 */
#include "ByteRelay.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>

namespace zeltest {

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound on every poll wait, so each loop sees stopping_ within about this many milliseconds.
constexpr int POLL_MS = 50;

// Bytes from one recv, queued until due; due times never decrease, because each is max(now,
// notBefore) plus the same oneWay, so chunks leave in arrival order.
struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
};

// Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a write to a closed
// peer into an error instead of SIGPIPE. False on an error or a zero-byte send, with some bytes
// possibly already sent.
bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const std::string& bytes) { return sendAll(fd, bytes.data(), bytes.size()); }

// Tries each address getaddrinfo returns, IPv6 or IPv4, until one connects; -1 if resolution fails
// or no address connects.
int connectTo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Turns off Nagle batching so small chunks go out as soon as they are due, and the only delay is
// the one the relay adds.
void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Moves bytes from `from` to `to`, each chunk sent `oneWay` after it arrived and
// not before `notBefore`, until `from` closes (then `to` is shut for writing).
void pump(int from, int to, std::chrono::milliseconds oneWay, Clock::time_point notBefore,
          const std::atomic<bool>& stopping) {
    std::deque<Chunk> queue;
    bool readerOpen = true;
    char buffer[16384];
    while (!stopping.load()) {
        int timeout = POLL_MS;
        if (!queue.empty()) {
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now());
            // Sleeps until the head chunk is due, plus 1 ms because the cast truncates, capped at
            // POLL_MS and floored at 0. Example: due in 12.4 ms gives wait 12 and timeout 13;
            // overdue by 5 ms gives 0, a poll that does not block.
            timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(wait.count() + 1, POLL_MS)));
        }
        if (readerOpen) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, timeout) > 0) {
                const ssize_t n = ::recv(from, buffer, sizeof(buffer), 0);
                // The delay counts from notBefore when that is later: with roundTrip 100 ms, bytes
                // the client sends 10 ms after accept are due at accept + 100 + 50 ms, one round
                // trip for the handshake plus half for the trip.
                const Clock::time_point due = std::max(Clock::now(), notBefore) + oneWay;
                // An empty chunk stands for end of stream (n is 0) or a read error (n below 0);
                // after it this side stops reading and only drains the queue.
                queue.push_back({due, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string()});
                readerOpen = n > 0;
            }
        } else if (timeout > 0) {
            ::poll(nullptr, 0, timeout);
        }
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            const Chunk chunk = std::move(queue.front());
            queue.pop_front();
            // The close is passed on only after every earlier chunk was sent, as a half-close, so
            // the other direction keeps flowing.
            if (chunk.bytes.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            // The receiver is gone, so reading from the sender stops too; closing the descriptors
            // is left to serve.
            if (!sendAll(to, chunk.bytes)) {
                ::shutdown(from, SHUT_RD);
                return;
            }
        }
    }
}

}  // namespace

ByteRelay::ByteRelay(const std::string& address) { listen(address); }

// A nonzero targetPort_ makes serve connect straight to that port and skip the CONNECT step.
ByteRelay::ByteRelay(int targetPort, std::chrono::milliseconds roundTrip)
    : targetPort_(targetPort), roundTrip_(roundTrip) {
    listen("127.0.0.1");
}

// roundTrip_ stays 0; a positive answerLoss_ sends each connection through serveLossy.
ByteRelay::ByteRelay(int targetPort, double answerLoss) : targetPort_(targetPort), answerLoss_(answerLoss) {
    listen("127.0.0.1");
}

// Binds to port 0 so the kernel picks a free port, read back with getsockname; AI_NUMERICHOST
// accepts only literal addresses such as "::1". Throws if any step fails, and the accept thread
// starts only after port_ is set.
void ByteRelay::listen(const std::string& address) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* local = nullptr;
    if (::getaddrinfo(address.c_str(), "0", &hints, &local) != 0) throw std::runtime_error("relay: bad address");
    listener_ = ::socket(local->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = listener_ >= 0 && ::bind(listener_, local->ai_addr, local->ai_addrlen) == 0;
    ::freeaddrinfo(local);
    sockaddr_storage name{};
    socklen_t length = sizeof(name);
    if (!bound || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&name), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("relay: cannot listen on " + address);
    }
    port_ = ntohs(name.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&name)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&name)->sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined before the listener is closed, so it never polls a closed
// descriptor; the worker list is swapped out under the lock and joined outside it.
ByteRelay::~ByteRelay() {
    stopping_ = true;
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) worker.join();
}

std::vector<std::string> ByteRelay::targets() const {
    std::lock_guard<std::mutex> guard(lock_);
    return targets_;
}

// A poll timeout or a failed accept loops back to check stopping_ again; each client's thread
// stays in workers_ until the destructor joins it.
void ByteRelay::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> guard(lock_);
        workers_.emplace_back([this, client] { serve(client); });
    }
}

// The client's connect returns at once on loopback; holding its first bytes for
// one round trip stands in for the TCP handshake it would have waited for.
void ByteRelay::serve(int client) {
    const Clock::time_point accepted = Clock::now();
    // targetPort_ 0 means proxy mode, where the client's CONNECT names the upstream.
    const int upstream = targetPort_ != 0 ? connectTo("127.0.0.1", std::to_string(targetPort_)) : openTunnel(client);
    if (upstream >= 0 && answerLoss_ > 0) {
        serveLossy(client, upstream);
        ::close(upstream);
    } else if (upstream >= 0) {
        noDelay(client);
        noDelay(upstream);
        const auto oneWay = roundTrip_ / 2;
        // Captures by reference, which holds because it is joined before serve returns;
        // Clock::time_point() is the clock's epoch, so replies are delayed by oneWay alone.
        std::thread back([&] { pump(upstream, client, oneWay, Clock::time_point(), stopping_); });
        pump(client, upstream, oneWay, accepted + roundTrip_, stopping_);
        back.join();
        ::close(upstream);
    }
    ::close(client);
}

// Both directions on one thread, so that "the client spoke, now the server
// answers" is seen in order; a dropped answer closes both sides at once.
void ByteRelay::serveLossy(int client, int upstream) {
    // Each connection gets its own seeded generator; lose yields true with probability
    // answerLoss_.
    std::mt19937 random(std::random_device{}());
    std::bernoulli_distribution lose(answerLoss_);
    // True from a client chunk until the first upstream chunk after it, so only the first chunk of
    // each answer can cause a drop.
    bool clientSpoke = false;
    char buffer[16384];
    while (!stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, POLL_MS) <= 0) continue;
        // Any event, including hangup or error, leads to a recv whose 0 or -1 ends the loop.
        if (p[0].revents != 0) {
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0 || !sendAll(upstream, buffer, static_cast<size_t>(n))) break;
            clientSpoke = true;
        }
        if (p[1].revents != 0) {
            const ssize_t n = ::recv(upstream, buffer, sizeof(buffer), 0);
            // Example: with answerLoss 0.3, the first chunk of each answer closes the connection
            // about 3 times in 10; the later chunks of that answer pass because clientSpoke is
            // then false.
            if (n > 0 && clientSpoke && lose(random)) {
                ++dropped_;
                break;
            }
            clientSpoke = false;
            if (n <= 0 || !sendAll(client, buffer, static_cast<size_t>(n))) break;
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
}

// Reads the request head until the blank line, 8192 bytes, a close or stopping_; a head that never
// completed is parsed as it is.
int ByteRelay::openTunnel(int client) {
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !stopping_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    int upstream = -1;
    // For "CONNECT [::1]:443 HTTP/1.1" the target ends at the next space; rfind picks the last
    // colon, giving host "[::1]", stripped to "::1", and port "443". The target is recorded before
    // connecting, so failed targets are listed too.
    if (head.compare(0, 8, "CONNECT ") == 0) {
        const std::string target = head.substr(8, head.find(' ', 8) - 8);
        {
            std::lock_guard<std::mutex> guard(lock_);
            targets_.push_back(target);
        }
        const size_t colon = target.rfind(':');
        if (colon != std::string::npos) {
            std::string host = target.substr(0, colon);
            if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
            upstream = connectTo(host, target.substr(colon + 1));
        }
    }
    // The client gets an answer either way; after a 502, serve closes it because upstream is -1.
    const char* reply = upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                      : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    // Bytes that followed the request head belong to the tunnel.
    const size_t headEnd = head.find("\r\n\r\n");
    // Open only if the reply went out and upstream connected; bytes the client sent after the head
    // go upstream first, keeping their order. On failure the upstream is closed here and -1 makes
    // serve close the client.
    const bool open = sendAll(client, reply, std::strlen(reply)) && upstream >= 0 &&
                      (headEnd == std::string::npos || sendAll(upstream, head.substr(headEnd + 4)));
    if (!open && upstream >= 0) {
        ::close(upstream);
        return -1;
    }
    return upstream;
}

}  // namespace zeltest
