/*
 * Runs a minimal HTTP CONNECT proxy on a port the kernel picks: an accept thread polls the
 * listener and gives each client its own thread, which reads the CONNECT head, records the target,
 * connects upstream, answers 200 or 502, then copies bytes both ways until either side closes. The
 * destructor sets stopping_, joins the accept thread, closes the listener and joins each
 * connection thread; lock_ guards the thread list and the recorded targets.
 */
#include "ConnectProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zeltest {

namespace {

// Longest wait of any poll, which bounds how long a thread takes to see stopping_.
constexpr int POLL_MS = 100;

// Loops over partial sends; false on an error or a zero-byte send.
bool sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Returns the first resolved address that connects, or -1.
int connectTo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

// Port 0 lets the kernel choose; getsockname reads the chosen port back from an IPv4 or IPv6
// address.
ConnectProxy::ConnectProxy(const std::string& address) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* local = nullptr;
    if (::getaddrinfo(address.c_str(), "0", &hints, &local) != 0) throw std::runtime_error("proxy: bad address");
    listener_ = ::socket(local->ai_family, SOCK_STREAM, 0);
    const bool bound = listener_ >= 0 && ::bind(listener_, local->ai_addr, local->ai_addrlen) == 0;
    ::freeaddrinfo(local);
    sockaddr_storage name{};
    socklen_t length = sizeof(name);
    if (!bound || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&name), &length) != 0) {
        throw std::runtime_error("proxy: cannot listen on " + address);
    }
    port_ = ntohs(name.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&name)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&name)->sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined first, so no connection thread is added while the list is swapped
// out and joined.
ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard<std::mutex> guard(lock_);
    return targets_;
}

void ConnectProxy::acceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> guard(lock_);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

void ConnectProxy::serve(int client) {
    std::string head;
    char buffer[16384];
    // Stops at the blank line, after 8192 bytes, on a close or when stopping; whatever arrived is
    // then parsed as it is.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !stopping_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    int upstream = -1;
    if (head.compare(0, 8, "CONNECT ") == 0) {
        // The target is the text between "CONNECT " and the next space, recorded even when
        // connecting fails.
        std::string target = head.substr(8, head.find(' ', 8) - 8);
        {
            std::lock_guard<std::mutex> guard(lock_);
            targets_.push_back(target);
        }
        size_t colon = target.rfind(':');
        if (colon != std::string::npos) {
            std::string host = target.substr(0, colon);
            // Strips the brackets of an IPv6 literal, so "[::1]" becomes "::1".
            if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
            upstream = connectTo(host, target.substr(colon + 1));
        }
    }
    const char* reply = upstream >= 0 ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                      : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    bool open = sendAll(client, reply, std::strlen(reply)) && upstream >= 0;
    // Bytes that followed the request head belong to the tunnel.
    size_t headEnd = head.find("\r\n\r\n");
    // Bytes after the blank line were read along with the head, so they go upstream before the
    // copy loop starts.
    if (open && headEnd != std::string::npos && head.size() > headEnd + 4) {
        open = sendAll(upstream, head.data() + headEnd + 4, head.size() - headEnd - 4);
    }
    while (open && !stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, POLL_MS) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            // Each ready side is read once; hangup and error are read too, and a 0 or -1, or a
            // failed send to the other side, ends the tunnel for both.
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t n = ::recv(p[i].fd, buffer, sizeof(buffer), 0);
            open = n > 0 && sendAll(p[1 - i].fd, buffer, static_cast<size_t>(n));
        }
    }
    // upstream is -1 when the CONNECT failed, and then only the client is closed.
    if (upstream >= 0) ::close(upstream);
    ::close(client);
}

}  // namespace zeltest
