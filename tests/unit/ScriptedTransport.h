// A transport that answers from a script instead of the network, for unit
// tests of the token manager and the service facades. Thread-safe.
#ifndef ZELTEST_SCRIPTEDTRANSPORT_H
#define ZELTEST_SCRIPTEDTRANSPORT_H

#include "tarvex/zelconnector/http/HttpTransport.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

class ScriptedTransport : public tarvex::zelconnector::http::HttpTransport {
public:
    struct Sent {
        std::string method;  // "GET", "POST", ...
        std::string url;
        std::map<std::string, std::string> headers;
        std::string body;
        tarvex::zelconnector::http::TransferSettings settings;  // the deadline among them
    };
    struct Reply {
        // 0: no answer, a TransportFailure with `transportCode` (libcurl's
        // code) and `body` as its error text; by default a connection reset
        // after the request went out.
        Reply(int replyStatus = 200, std::string replyBody = "") : status(replyStatus), body(std::move(replyBody)) {}

        int status;
        std::string body;
        std::map<std::string, std::string> headers;
        int transportCode = 56;  // CURLE_RECV_ERROR
        bool mayHaveReachedServer = true;
    };
    // Picks the reply to a request; called without the transport's lock.
    using Script = std::function<Reply(const Sent&)>;

    explicit ScriptedTransport(Script script) : script_(std::move(script)) {}

    tarvex::zelconnector::http::response::Response* execute(
        const tarvex::zelconnector::http::request::Request* request,
        const tarvex::zelconnector::http::TransferSettings& settings) override;

    std::vector<Sent> sent();
    // The requests whose URL ends with `suffix`.
    size_t count(const std::string& suffix);

private:
    Script script_;
    std::mutex lock_;
    std::vector<Sent> sent_;
};

// A gate the script can wait at until the test opens it.
class Gate {
public:
    void open();
    void wait();
    // True once `count` threads wait at the gate.
    bool awaitWaiting(size_t count, int timeoutMs = 10000);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    size_t waiting_ = 0;
};

}  // namespace zeltest

#endif
