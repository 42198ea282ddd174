// The simulator process: the API host and the device-authentication host over HTTPS with
// mutual TLS, and the plain-HTTP control host, all on loopback.
#pragma once

#include "ConfigurationService.h"
#include "DeviceAuthService.h"
#include "JwtSigner.h"
#include "KeysInFlight.h"
#include "Pki.h"
#include "ReceiptService.h"
#include "RequestLog.h"
#include "ScriptBook.h"
#include "SettingsStore.h"
#include "TransactionService.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zelsim {

struct SimOptions {
    std::string pkiDir;
    std::string environment = "test";
    std::string domain = "zel.tarvex.cloud";
    std::string bindAddress = "127.0.0.1";
    int apiPort = 0;
    int authPort = 0;
    int controlPort = 0;
    int delayMs = 0;
    int threads = 32;                 // worker threads per host
    int keepAliveSeconds = 10;        // idle time before a kept-alive connection is closed
    std::size_t maxRecords = 100000;  // recorded requests kept (the oldest go first)
    bool verbose = false;
};

// Completed TLS handshakes of one host.
struct TlsCounters {
    std::atomic<uint64_t> handshakes{0};
    std::atomic<uint64_t> resumed{0};
    std::atomic<uint64_t> fatalAlerts{0};
    uint64_t baseHandshakes = 0;
    uint64_t baseResumed = 0;
    uint64_t baseFatalAlerts = 0;
};

class Simulator {
public:
    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds and starts the three hosts; throws std::runtime_error on failure.
    void start();
    // {"api":PORT,"auth":PORT,"control":PORT}
    std::string portsLine() const;
    // Blocks until requestStop() (a signal, standard input closing, or POST /control/shutdown).
    void waitForStopRequest();
    void requestStop();
    void stop();

private:
    void serve(const std::string& host, const httplib::Request& req, httplib::Response& res, std::string body);
    SimReply behave(const SimRequest& request);
    void setupControl();
    // Waits up to `ms` milliseconds; returns early (false) on reset or shutdown.
    bool pause(int64_t ms);
    void releaseWaiters();
    // Keeps a reply back until POST /control/release names it; false when a reset or
    // the shutdown ended the wait instead.
    bool hold(uint64_t seq, uint64_t scriptId);
    // Releases the held replies of script `scriptId` (0: all); returns how many.
    std::size_t release(uint64_t scriptId);
    nlohmann::ordered_json heldReplies() const;
    // The reply a script gives in place of the simulator's own.
    static SimReply scriptedReply(const ScriptedReply& script, const httplib::Request& req);
    // Sends the scripted or own reply; `script` decides how its body goes out.
    void respond(const httplib::Request& req, httplib::Response& res, const SimReply& reply,
                 const std::optional<ScriptedReply>& script);
    void resetAll(bool rotateKey);
    nlohmann::ordered_json state() const;

    SimOptions options_;
    Pki pki_;
    SettingsStore settings_;
    JwtSigner signer_;
    DeviceAuthService auth_;
    ConfigurationService configuration_;
    TransactionService transactions_;
    ReceiptService receipts_;
    ScriptBook scripts_;
    KeysInFlight keysInFlight_;
    RequestLog log_;
    TlsCounters apiTls_;
    TlsCounters authTls_;

    std::unique_ptr<httplib::Server> api_;
    std::unique_ptr<httplib::Server> auth_server_;
    std::unique_ptr<httplib::Server> control_;
    int apiPort_ = 0;
    int authPort_ = 0;
    int controlPort_ = 0;
    std::vector<std::thread> threads_;

    struct HeldReply {
        uint64_t scriptId = 0;
        bool released = false;
    };

    mutable std::mutex waitMutex_;
    std::condition_variable waitCond_;
    uint64_t generation_ = 0;  // grows on every reset, releasing stalled replies
    bool stopping_ = false;
    bool stopRequested_ = false;
    std::map<uint64_t, HeldReply> held_;  // by request sequence number
};

}  // namespace zelsim
