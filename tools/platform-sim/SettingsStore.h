// Behaviour settings that tests change through POST /control/config.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace zelsim {

struct DirectoryMerchant {
    std::string id;
    std::string name;
};

// The implicit destructor runs nlohmann::json's, which may allocate while it frees nested
// values; nothing of ours throws there.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Settings {
    int tokenLifetime = 3600;         // seconds, "expires_in" of access tokens
    int refreshTokenLifetime = 0;     // seconds; 0: refresh tokens do not expire
    int delayMs = 0;                  // added to every reply of the service hosts
    bool knownMerchantsOnly = false;  // registration only for merchants of the directory
    int maxPageSize = 1000;           // larger "limit" values are cut to this
    std::vector<DirectoryMerchant> merchants;
    nlohmann::ordered_json parameterSets;  // "parameterSets" of the computed configuration
};

class SettingsStore {
public:
    explicit SettingsStore(Settings defaults);

    Settings get() const;
    // Applies the members present in `doc`; false with `error` set, nothing changed,
    // when one is not acceptable.
    bool update(const nlohmann::ordered_json& doc, std::string& error);
    void reset();

    static nlohmann::ordered_json toJson(const Settings& settings);
    static Settings defaults(int delayMs);

private:
    mutable std::mutex mutex_;
    Settings defaults_;
    Settings current_;
};

}  // namespace zelsim
