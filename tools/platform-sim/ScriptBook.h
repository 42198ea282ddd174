// Scripted replies queued through the control API. They are matched by host, method and
// path prefix, in the order they were queued, and take precedence over the simulator's
// own behaviour.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelsim {

enum class Fault {
    None,
    Close,        // drop the connection without answering
    Stall,        // never answer (until reset or shutdown), then drop the connection
    Truncate,     // announce a longer Content-Length than is sent, then close
    StallBody,    // send the head and part of the body, then nothing more (until reset or shutdown)
    Reset,        // send the head and part of the body, then reset the connection (TCP RST)
    Endless,      // a chunked body that never ends
    HugeHeaders,  // a header block of `headerBytes` bytes
    // The simulator's own behaviour handles the request (a transaction gets recorded),
    // then the connection is dropped without an answer: the client never learns the outcome.
    HandleThenClose,
    Trickle,  // the body goes out one byte at a time, `byteDelayMs` apart
    Hold,     // the reply is made, then held until POST /control/release (or reset, shutdown)
};

struct ScriptedReply {
    uint64_t id = 0;
    std::string host;    // "api", "auth", or empty for both
    std::string method;  // upper case, empty for any
    std::string path;    // prefix of the request path (of path + "?" + query when it holds
                         // a "?"), empty for any
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType;  // from "contentType", else a "Content-Type" header, else guessed
    int delayMs = 0;
    Fault fault = Fault::None;
    bool closeAfter = false;   // answer, then close the connection
    bool passThrough = false;  // only delay; the simulator's own behaviour answers
    std::size_t headerBytes = 5 * 1024 * 1024;
    std::size_t truncateMissing = 1024;  // bytes announced but never sent (truncate, stallBody, reset)
    int byteDelayMs = 1000;              // pause between the bytes of a trickled body
    long long remaining = 1;             // -1: for ever
    long long used = 0;

    // Reads one control document; false with `error` set when it is not acceptable.
    static bool fromJson(const nlohmann::ordered_json& doc, ScriptedReply& out, std::string& error);
    nlohmann::ordered_json toJson() const;
};

const char* faultName(Fault fault);

class ScriptBook {
public:
    uint64_t add(ScriptedReply reply);
    // The first matching script, with its use counted; a used-up script leaves the book.
    std::optional<ScriptedReply> take(const std::string& host, const std::string& method, const std::string& path,
                                      const std::string& query);
    void clear();
    nlohmann::ordered_json list() const;

private:
    mutable std::mutex mutex_;
    std::deque<ScriptedReply> scripts_;
    uint64_t nextId_ = 1;
};

}  // namespace zelsim
