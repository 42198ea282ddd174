/*
 * Stands in for the network in unit tests: each request is copied into a list kept under a mutex,
 * and a script function picks the reply. A reply with status 0 is thrown as a TransportFailure
 * carrying the libcurl code and the delivery flag. Any other reply becomes a Response, with its
 * code taken from HttpClient::classify. Gate lets a script block until the test opens it, and lets
 * the test wait until a given number of threads are blocked there.
 */
#include "ScriptedTransport.h"

#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/RequestMethod.h"

#include <chrono>

namespace zeltest {

using tarvex::zelconnector::http::HttpClient;
using tarvex::zelconnector::http::TransportFailure;
using tarvex::zelconnector::http::request::methodName;
using tarvex::zelconnector::http::request::Request;
using tarvex::zelconnector::http::response::Response;

Response* ScriptedTransport::execute(const Request* request,
                                     const tarvex::zelconnector::http::TransferSettings& settings) {
    // The copy is taken before the script runs, so the test sees the request even when the script
    // throws or blocks.
    Sent sent{methodName(request->method()), request->url(), {}, request->body(), settings};
    if (request->headers() != nullptr) sent.headers = *request->headers();
    {
        std::lock_guard<std::mutex> guard(lock_);
        sent_.push_back(sent);
    }
    // The lock is released before the script runs, so a script waiting at a Gate does not block
    // other threads from recording their requests.
    const Reply reply = script_(sent);
    if (reply.status == 0) {
        // The reply's body becomes the error text, after the prefix "CURL request failed: ".
        throw TransportFailure(reply.transportCode, "CURL request failed: " + reply.body, reply.mayHaveReachedServer);
    }
    // The reply's headers are copied into a new map for the Response.
    return new Response(HttpClient::classify(reply.status), reply.status, reply.body,
                        new std::map<std::string, std::string>(reply.headers));
}

std::vector<ScriptedTransport::Sent> ScriptedTransport::sent() {
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy, so callers can read it while other threads keep sending.
    return sent_;
}

size_t ScriptedTransport::count(const std::string& suffix) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t found = 0;
    for (const Sent& s : sent_) {
        // The length check comes first because url.size() - suffix.size() would wrap around on a
        // URL shorter than the suffix.
        if (s.url.size() >= suffix.size() && s.url.compare(s.url.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++found;
        }
    }
    return found;
}

void Gate::open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    // Waking all threads releases every one waiting at the gate, not just one.
    changed_.notify_all();
}

void Gate::wait() {
    std::unique_lock<std::mutex> guard(lock_);
    // The waiter count goes up and waiting threads are woken before blocking, so awaitWaiting sees
    // the new waiter.
    ++waiting_;
    changed_.notify_all();
    // The predicate guards against spurious wake-ups; once open_ is set, the gate stays open for
    // later waiters.
    changed_.wait(guard, [this] { return open_; });
    --waiting_;
}

bool Gate::awaitWaiting(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    // Returns false if the timeout passes before `count` threads are waiting.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return waiting_ >= count; });
}

}  // namespace zeltest
