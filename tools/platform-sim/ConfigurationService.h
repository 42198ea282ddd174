// The service-configuration host path /configuration: the computed parameter sets of the
// calling device.
#pragma once

#include "DeviceAuthService.h"
#include "Exchange.h"
#include "SettingsStore.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>

namespace zelsim {

class ConfigurationService {
public:
    static constexpr const char* PREFIX = "/configuration";

    explicit ConfigurationService(SettingsStore& settings);

    // `request.path` is relative to PREFIX.
    SimReply handle(const SimRequest& request, const TokenHolder& holder);
    void reset();
    // Requests answered, per merchant.
    nlohmann::ordered_json state() const;

private:
    SettingsStore& settings_;
    mutable std::mutex mutex_;
    std::map<std::string, long long> served_;
};

}  // namespace zelsim
