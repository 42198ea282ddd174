// Runs zel-platform-sim for a test process: a temporary directory, the simulator on free
// loopback ports, ZEL_PLATFORM_DIR pointing at its platform directory, application
// directories whose parameters reroute the service hosts to it, and the control API.
// The destructor stops the simulator (which also stops by itself when this process ends).
#pragma once

#include "TestHttpClient.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

class PlatformSim {
public:
    struct Options {
        // PKI directory; empty: the build tree's shared test PKI (created once, reused by
        // every test process), or a fresh one in the temporary directory without that.
        std::string pkiDir;
        std::string environment = "test";
        int delayMs = 0;
        std::vector<std::string> extraArgs;
        bool setPlatformEnv = true;  // export ZEL_PLATFORM_DIR for this process
    };

    PlatformSim();
    explicit PlatformSim(Options options);
    ~PlatformSim();
    PlatformSim(const PlatformSim&) = delete;
    PlatformSim& operator=(const PlatformSim&) = delete;

    int apiPort() const { return apiPort_; }
    int authPort() const { return authPort_; }
    int controlPort() const { return controlPort_; }
    pid_t pid() const { return pid_; }

    const std::string& tempDir() const { return tempDir_; }
    const std::string& pkiDir() const { return pkiDir_; }
    std::string platformDir() const { return pkiDir_ + "/platform"; }
    std::string caFile() const { return pkiDir_ + "/ca.pem"; }
    std::string clientCertFile() const { return pkiDir_ + "/client.pem"; }
    std::string clientKeyFile() const { return pkiDir_ + "/client-key.pem"; }

    // api.<env>.<domain> and auth.<env>.<domain>
    std::string apiHost() const;
    std::string authHost() const;
    // "https://api.<env>.<domain>" and "https://auth.<env>.<domain>:9021/device-authentication"
    std::string apiBaseUrl() const;
    std::string authBaseUrl() const;
    // The two "HOST:PORT:127.0.0.1:PORT" reroutes of the service hosts.
    std::vector<std::string> connectTo() const;

    // Creates a new application directory holding P720Parameters.json with the environment
    // and the reroutes; returns its path.
    std::string makeAppDir(const std::string& name = "");

    // A call to "api" or "auth" at `path` (appended to the host's base URL), with the
    // terminal's client certificate, the simulator CA and the reroutes.
    HttpCall call(const std::string& method, const std::string& host, const std::string& path) const;

    // Control API. Each throws std::runtime_error when the control host does not answer 2xx.
    nlohmann::json script(const nlohmann::json& reply);
    nlohmann::json requests(const std::string& host = "", uint64_t since = 0);
    void clearRequests();
    void reset();
    nlohmann::json config(const nlohmann::json& settings);
    nlohmann::json state();
    // Waits until `count` replies of "fault":"hold" scripts are held (false after
    // `timeoutMs`), and releases those of one script (0: all); returns how many.
    bool waitHeld(std::size_t count, int timeoutMs = 10000);
    std::size_t release(uint64_t scriptId = 0);
    nlohmann::json control(const std::string& method, const std::string& path, const std::string& body = "");

    // Stops the simulator now (also done by the destructor).
    void stop();

private:
    void start(const Options& options);
    // Hands the tokens issued so far to the log's secret scan (a reset forgets them).
    void harvestSecrets();

    std::string tempDir_;
    std::string pkiDir_;
    std::string environment_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int apiPort_ = 0;
    int authPort_ = 0;
    int controlPort_ = 0;
    int appDirs_ = 0;
    int secretScanId_ = 0;
};

}  // namespace zeltest
