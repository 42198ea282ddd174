// Exported proxy settings functions. They work on the parameters file of the
// given path directly and never touch the process-wide context.
#include "proxy_settings.h"

#include "tarvex/zelconnector/P720Configuration.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

using tarvex::zelconnector::ForkLocks;
using tarvex::zelconnector::P720Configuration;

namespace {

const char* orNull(const char* text) { return text != nullptr ? text : "(null)"; }

// Precision for printing at most `length` characters of a text that need not
// be terminated within them.
int printLength(size_t length) { return length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length); }

void logFailure(const char* function, const char* what) { ZEL_LOG(ZEL_LOG_ERROR, "%s failed: %s", function, what); }

}  // namespace

extern "C" void initProxySettings(PProxySettings proxySettings, const char* host, size_t hostLength, int port,
                                  ProxyType type) {
    if (host != nullptr) {
        ZEL_LOG(ZEL_LOG_TRACE, "initProxySettings %.*s - %d - %d", printLength(hostLength), host, port,
                static_cast<int>(type));
    } else {
        ZEL_LOG(ZEL_LOG_TRACE, "initProxySettings %s - %d - %d", "(null)", port, static_cast<int>(type));
    }
    if (proxySettings == nullptr) {
        return;
    }
    if (proxySettings->host != nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "can not initialize proxySettings with already allocated host");
        return;
    }
    proxySettings->hostLength = 0;
    proxySettings->port = port;
    proxySettings->type = type;
    if (host == nullptr || hostLength == 0 || hostLength == SIZE_MAX) {
        return;
    }
    char* copy = static_cast<char*>(std::malloc(hostLength + 1));
    if (copy == nullptr) {
        return;
    }
    // Stops at a terminating zero within hostLength and zero-fills the rest.
    std::strncpy(copy, host, hostLength);
    copy[hostLength] = '\0';
    proxySettings->host = copy;
    proxySettings->hostLength = hostLength;
}

extern "C" void freeProxySettings(PProxySettings proxySettings) {
    ZEL_LOG(ZEL_LOG_TRACE, "freeProxySettings");
    if (proxySettings == nullptr) {
        return;
    }
    std::free(proxySettings->host);
    proxySettings->host = nullptr;
    proxySettings->hostLength = 0;
}

extern "C" void setProxySettings(const char* path, PProxySettings proxySettings) {
    ZEL_LOG(ZEL_LOG_TRACE, "setProxySettings %s", orNull(path));
    if (proxySettings == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "setProxySettings called with a null record; nothing stored");
        return;
    }
    // Writers in this process change the file one at a time; readers need
    // no lock, as the file is replaced whole by a rename.
    std::lock_guard<std::mutex> oneWriter(ForkLocks::single(ForkLocks::PROXY_WRITER));
    try {
        P720Configuration configuration(path != nullptr ? path : "");
        configuration.setProxySettings(proxySettings);
    } catch (const std::exception& e) {
        logFailure("setProxySettings", e.what());
    } catch (...) {
        logFailure("setProxySettings", "unknown exception");
    }
}

extern "C" void getProxySettings(const char* path, PProxySettings proxySettings) {
    ZEL_LOG(ZEL_LOG_TRACE, "getProxySettings %s", orNull(path));
    if (proxySettings == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "getProxySettings called with a null record; nothing read");
        return;
    }
    try {
        P720Configuration configuration(path != nullptr ? path : "");
        ProxySettings stored = configuration.getProxySettings();
        initProxySettings(proxySettings, stored.host, stored.hostLength, stored.port, stored.type);
        freeProxySettings(&stored);
    } catch (const std::exception& e) {
        logFailure("getProxySettings", e.what());
    } catch (...) {
        logFailure("getProxySettings", "unknown exception");
    }
}
