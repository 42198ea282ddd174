#include "tarvex/zelconnector/P720Context.h"

#include "tarvex/zelconnector/credentials/EnvironmentName.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/url/ProxyUrl.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <cstring>
#include <list>
#include <utility>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

const size_t UUID_LENGTH = 36;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The contexts of the paths used last, the most recent first.
struct RecentContexts {
    std::mutex& lock = ForkLocks::single(ForkLocks::RECENT_CONTEXTS);
    std::list<std::shared_ptr<P720Context>> contexts;
};

RecentContexts& recent() {
    // Never destroyed: a call on another thread may still be running while
    // the process exits.
    static RecentContexts* const instance = new RecentContexts();
    return *instance;
}

// The written interface's current context of each thread (getInstance).
thread_local std::shared_ptr<P720Context> boundContext;

std::string proxyUrl(const ProxySettings& settings) {
    const std::string host = http::ProxyUrl::host(settings.host != nullptr ? settings.host : "");
    if (settings.type == HTTP) return "http://" + host + ":" + std::to_string(settings.port);
    if (settings.type == SOCKS) return "socks5://" + host + ":" + std::to_string(settings.port);
    // A direct route is the usual setting, not an error.
    if (settings.type == DIRECT) return "";
    ZEL_LOG(ZEL_LOG_ERROR, "Proxy type unknown");
    return "";
}

}  // namespace

const std::string P720Context::authBasePrefix = "https://auth.";
const std::string P720Context::authBaseSufix = "." ZEL_SERVICE_DOMAIN ":9021/device-authentication";

P720Context::P720Context(const std::string& path)
    : applicationPath(path),
      config(path),
      environment(config.getZelEnvironment()),
      httpClientOwner_(std::make_unique<http::HttpClient>()),
      httpClient(*httpClientOwner_),
      tokenManager(path, getAuthBase()) {}

P720Context::~P720Context() = default;

std::shared_ptr<P720Context> P720Context::create(const std::string& path) {
    return std::shared_ptr<P720Context>(new P720Context(path), [](P720Context* context) { delete context; });
}

std::shared_ptr<P720Context> P720Context::forPath(const std::string& path) {
    RecentContexts& registry = recent();
    std::shared_ptr<P720Context> kept;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        for (const auto& context : registry.contexts) {
            if (context->applicationPath != path) continue;
            if (context == registry.contexts.front()) return context;
            kept = context;
            break;
        }
    }
    if (kept && kept->config.getZelEnvironment() != kept->environment) kept.reset();
    // A new context prepares its files: done outside the lock.
    std::shared_ptr<P720Context> chosen = kept ? kept : create(path);

    std::vector<std::shared_ptr<P720Context>> released;  // destroyed after the lock is left
    std::lock_guard<std::mutex> guard(registry.lock);
    auto& list = registry.contexts;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->applicationPath != path) {
            ++it;
            continue;
        }
        // One made meanwhile on another thread for the same environment is
        // used instead of ours: it may hold connections already.
        if (!kept && (*it)->environment == chosen->environment) chosen.swap(*it);
        released.push_back(std::move(*it));
        it = list.erase(it);
    }
    list.push_front(chosen);
    while (list.size() > RECENT_PATHS) {
        released.push_back(std::move(list.back()));
        list.pop_back();
    }
    return chosen;
}

P720Context* P720Context::getInstance(const std::string& path) {
    std::shared_ptr<P720Context> context = forPath(path);
    boundContext = context;
    return context.get();
}

P720Context* P720Context::getInstance() { return current().get(); }

std::shared_ptr<P720Context> P720Context::current() {
    if (boundContext) return boundContext;
    RecentContexts& registry = recent();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.contexts.empty() ? nullptr : registry.contexts.front();
}

bool P720Context::isValidUUID(const char* uuid) {
    if (uuid == nullptr || ::strnlen(uuid, UUID_LENGTH + 1) != UUID_LENGTH) {
        return false;
    }
    for (size_t i = 0; i < UUID_LENGTH; ++i) {
        const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPosition ? uuid[i] != '-' : !isHexDigit(uuid[i])) {
            return false;
        }
    }
    return true;
}

std::string P720Context::getAuthBase() {
    return authBasePrefix + EnvironmentName::checked(environment) + authBaseSufix;
}

std::string P720Context::getToken(const std::string& merchantId) { return tokenManager.getAccessToken(merchantId); }

std::string P720Context::getApiBase(const std::string& servicePath) {
    return "https://api." + EnvironmentName::checked(environment) + "." ZEL_SERVICE_DOMAIN + servicePath;
}

http::TransferSettings P720Context::transferSettings() {
    http::TransferSettings settings;
    // One reading of the parameters file gives the proxy and the reroutes.
    ProxySettings proxy = config.getProxySettings(settings.connectTo);
    settings.proxy = proxyUrl(proxy);
    freeProxySettings(&proxy);
    settings.downloadFolder = applicationPath;
    settings.limits = transferLimits();
    return settings;
}

void P720Context::setTransferLimits(const http::TransferLimits& limits) {
    std::lock_guard<std::mutex> guard(lock_);
    limits_ = limits;
}

http::TransferLimits P720Context::transferLimits() {
    std::lock_guard<std::mutex> guard(lock_);
    return limits_;
}

std::shared_ptr<http::HttpTransport> P720Context::transport() {
    std::lock_guard<std::mutex> guard(lock_);
    if (transport_) return transport_;
    // httpClient lives as long as this context, which the caller holds.
    return std::shared_ptr<http::HttpTransport>(std::shared_ptr<http::HttpTransport>(), &httpClient);
}

void P720Context::setTransport(std::shared_ptr<http::HttpTransport> transport) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        transport_.swap(transport);
    }
    // The replaced transport, when this was its last owner, ends here,
    // outside the lock: ending a client closes its connections.
}

}  // namespace zelconnector
}  // namespace tarvex
