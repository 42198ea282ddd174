#ifndef ZELCTL_REACHABILITYCHECK_H
#define ZELCTL_REACHABILITYCHECK_H

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

// `zelctl check`: tells step by step whether the platform can be reached from
// this terminal and, when not, which step fails and why. Token values are
// never shown.
class ReachabilityCheck {
public:
    ReachabilityCheck(std::string path, std::string merchant);

    // 0 when every step passed, 1 otherwise.
    int run();

private:
    struct Target {
        std::string host;
        int port;
    };

    using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;
    using Hosts = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

    Handle handleFor(const Target& target, const std::string& path, Hosts& connectTo) const;
    void report(bool ok, const std::string& step, const std::string& detail);
    bool readParameters();
    void checkLink();
    void checkProxy();
    bool checkIdentity();
    bool checkResolution(const Target& target);
    bool checkTls(const Target& target);
    void checkClock(const Target& target);
    void checkTokens();
    bool checkService();
    std::string connectToFor(const Target& target) const;

    std::string path_;
    std::string merchant_;
    std::string environment_ = "int";
    std::vector<std::string> connectTo_;
    std::string proxyUrl_;
    std::string platformDir_;
    bool failed_ = false;
};

#endif
