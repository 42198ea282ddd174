#include "tarvex/zelconnector/P720Context.h"

#include "tarvex/zelconnector/EnvironmentName.h"

#include <cstring>

namespace tarvex {
namespace zelconnector {

namespace {

const size_t UUID_LENGTH = 36;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

P720Context* P720Context::gP720Context = nullptr;
const std::string P720Context::authBasePrefix = "https://auth.";
const std::string P720Context::authBaseSufix = "." ZEL_SERVICE_DOMAIN ":9021/device-authentication";

P720Context::P720Context(const std::string& path)
    : applicationPath(path),
      config(path),
      environment(config.getZelEnvironment()),
      httpClient(),
      tokenManager(path, getAuthBase()) {}

P720Context::~P720Context() = default;

P720Context* P720Context::getInstance(const std::string& path) {
    if (gP720Context != nullptr && gP720Context->applicationPath == path) {
        return gP720Context;
    }
    // Cleared before the new one is built so that a failing construction does
    // not leave a dangling pointer behind.
    P720Context* previous = gP720Context;
    gP720Context = nullptr;
    delete previous;
    gP720Context = new P720Context(path);
    return gP720Context;
}

P720Context* P720Context::getInstance() { return gP720Context; }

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

}  // namespace zelconnector
}  // namespace tarvex
