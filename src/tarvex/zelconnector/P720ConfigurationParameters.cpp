#include "tarvex/zelconnector/P720ConfigurationParameters.h"

#include <cstdlib>
#include <cstring>

namespace tarvex {
namespace zelconnector {

namespace {

const char* const ZEL_ENVIRONMENT_KEY = "zelEnvironment";
const char* const PROXY_SETTINGS_KEY = "proxySettings";
const char* const HOST_KEY = "host";
const char* const PORT_KEY = "port";
const char* const TYPE_KEY = "type";

// A heap copy of `text` with its terminating zero, or null for empty text or
// a failed allocation; `length` receives the copied length.
char* heapCopy(const char* text, size_t size, size_t& length) {
    length = 0;
    if (text == nullptr || size == 0) return nullptr;
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, size);
    copy[size] = '\0';
    length = size;
    return copy;
}

void releaseHost(ProxySettings& settings) {
    std::free(settings.host);
    settings.host = nullptr;
    settings.hostLength = 0;
}

}  // namespace

const std::string P720ConfigurationParameters::ZEL_ENVIRONMENT_DEFAULT_VALUE = "int";

P720ConfigurationParameters::P720ConfigurationParameters()
    : zelEnvironment(ZEL_ENVIRONMENT_DEFAULT_VALUE), proxySettings{nullptr, 0, 0, DIRECT} {}

P720ConfigurationParameters::P720ConfigurationParameters(const P720ConfigurationParameters& other)
    : JsonBody(other), zelEnvironment(other.zelEnvironment), proxySettings(other.proxySettings) {
    proxySettings.host = heapCopy(other.proxySettings.host, other.proxySettings.hostLength, proxySettings.hostLength);
}

P720ConfigurationParameters& P720ConfigurationParameters::operator=(const P720ConfigurationParameters& other) {
    if (this != &other) {
        size_t length = 0;
        char* host = heapCopy(other.proxySettings.host, other.proxySettings.hostLength, length);
        releaseHost(proxySettings);
        zelEnvironment = other.zelEnvironment;
        proxySettings = other.proxySettings;
        proxySettings.host = host;
        proxySettings.hostLength = length;
    }
    return *this;
}

P720ConfigurationParameters::~P720ConfigurationParameters() { freeProxySettings(&proxySettings); }

void P720ConfigurationParameters::initFromJson(tarvex::tools::JsonFile& json) {
    if (json.exists(ZEL_ENVIRONMENT_KEY)) {
        zelEnvironment = json.getString(ZEL_ENVIRONMENT_KEY);
    }
    if (!json.exists(PROXY_SETTINGS_KEY) || !json.enterChild(PROXY_SETTINGS_KEY, true)) {
        return;
    }
    releaseHost(proxySettings);
    if (json.exists(HOST_KEY)) {
        // An empty host means no proxy host.
        const std::string host = json.getString(HOST_KEY);
        proxySettings.host = heapCopy(host.c_str(), host.size(), proxySettings.hostLength);
    }
    if (json.exists(PORT_KEY)) {
        proxySettings.port = json.getInt(PORT_KEY);
    }
    if (json.exists(TYPE_KEY)) {
        // Stored as read; the HTTP client decides what an unknown type means.
        proxySettings.type = static_cast<ProxyType>(json.getInt(TYPE_KEY));
    }
    json.exitChild();
}

void P720ConfigurationParameters::toJson(tarvex::tools::JsonFile& json) const {
    json.setString(ZEL_ENVIRONMENT_KEY, zelEnvironment);
    // createObject enters an existing object as it is (so members the library
    // does not know survive) and replaces a member that is not an object.
    if (json.createObject(PROXY_SETTINGS_KEY)) {
        proxySettingsToJson(json, &proxySettings);
        json.exitChild();
    }
}

void P720ConfigurationParameters::proxySettingsToJson(tarvex::tools::JsonFile& builder,
                                                      const ProxySettings* settings) const {
    builder.setString(HOST_KEY, settings->host != nullptr ? std::string(settings->host) : std::string());
    builder.setInt(PORT_KEY, settings->port);
    builder.setInt(TYPE_KEY, static_cast<long>(settings->type));
}

}  // namespace zelconnector
}  // namespace tarvex
