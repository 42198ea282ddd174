/*
 * Holds the simulator's behaviour settings behind a mutex, starting from a defaults value that
 * reset() restores. update() first rejects any object member outside a fixed list of seven names,
 * then validates each member that is present against a copy of the current settings, and swaps the
 * copy in only when every check passes, so a rejected document leaves the settings as they were.
 * toJson() writes the members under the same names update() reads.
 */
#include "SettingsStore.h"

namespace zelsim {
namespace {

// An absent key is accepted and leaves `out` as it was. A present value must be a JSON integer
// from `min` to 100000000; it is read as long long before the range check, so a value like
// 5000000000 is refused rather than wrapped by the cast to int.
bool readSeconds(const nlohmann::ordered_json& doc, const char* key, int& out, int min, std::string& error) {
    if (!doc.contains(key)) return true;
    const auto& v = doc[key];
    if (!v.is_number_integer() || v.get<long long>() < min || v.get<long long>() > 100000000LL) {
        error = std::string("\"") + key + "\" must be an integer from " + std::to_string(min) + " to 100000000";
        return false;
    }
    out = static_cast<int>(v.get<long long>());
    return true;
}

}  // namespace

// defaults_ gets a copy and current_ takes the moved original, so both start equal.
SettingsStore::SettingsStore(Settings defaults) : defaults_(defaults), current_(std::move(defaults)) {}

// Only delayMs comes from the caller; every other field keeps its in-class default, and a
// three-merchant directory and two parameter sets, each at version 1, are added.
Settings SettingsStore::defaults(int delayMs) {
    Settings s;
    s.delayMs = delayMs;
    s.merchants = {
        {"5a0f6d8e-3c1b-4e2a-9f7d-2b8c4e6a1d30", "Tarvex Demo Bakery"},
        {"9c2e4b7a-1d3f-4a5b-8e6c-7f9a0b1c2d43", "Tarvex Demo Books"},
        {"e1b2c3d4-5f6a-4b7c-9d8e-0f1a2b3c4d56", "Tarvex Demo Coffee"},
    };
    s.parameterSets = nlohmann::ordered_json::array();
    s.parameterSets.push_back({{"name", "payment"},
                               {"version", 1},
                               {"parameters", {{"currency", "EUR"}, {"language", "en"}, {"tipping", false}}}});
    s.parameterSets.push_back({{"name", "receipts"},
                               {"version", 1},
                               {"parameters", {{"digitalReceipts", true}, {"types", {"MERCHANT", "CONSUMER"}}}}});
    return s;
}

Settings SettingsStore::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

bool SettingsStore::update(const nlohmann::ordered_json& doc, std::string& error) {
    if (!doc.is_object()) {
        error = "the configuration must be a JSON object";
        return false;
    }
    // Unknown names are refused before the lock is taken and before any value is checked, so a
    // misspelt key such as "delayMS" fails the whole update.
    static const char* known[] = {"tokenLifetime",      "refreshTokenLifetime", "delayMs",
                                  "knownMerchantsOnly", "maxPageSize",          "merchants",
                                  "parameterSets"};
    for (const auto& item : doc.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || item.key() == k;
        if (!ok) {
            error = "unknown setting \"" + item.key() + "\"";
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Works on a copy under the lock; every `return false` below discards it, which is what leaves
    // nothing changed on error.
    Settings next = current_;
    // The || chain stops at the first bad value, so `error` names only that member; maxPageSize
    // must be at least 1, the others at least 0.
    if (!readSeconds(doc, "tokenLifetime", next.tokenLifetime, 0, error) ||
        !readSeconds(doc, "refreshTokenLifetime", next.refreshTokenLifetime, 0, error) ||
        !readSeconds(doc, "delayMs", next.delayMs, 0, error) ||
        !readSeconds(doc, "maxPageSize", next.maxPageSize, 1, error)) {
        return false;
    }
    if (doc.contains("knownMerchantsOnly")) {
        if (!doc["knownMerchantsOnly"].is_boolean()) {
            error = "\"knownMerchantsOnly\" must be true or false";
            return false;
        }
        next.knownMerchantsOnly = doc["knownMerchantsOnly"].get<bool>();
    }
    if (doc.contains("merchants")) {
        const auto& list = doc["merchants"];
        if (!list.is_array()) {
            error = "\"merchants\" must be an array of {\"id\",\"name\"}";
            return false;
        }
        // A present "merchants" array replaces the whole directory; an empty array leaves it
        // empty.
        next.merchants.clear();
        for (const auto& m : list) {
            if (!m.is_object() || !m.contains("id") || !m["id"].is_string() ||
                (m.contains("name") && !m["name"].is_string())) {
                error = "\"merchants\" must be an array of {\"id\",\"name\"}";
                return false;
            }
            // "name" is optional and becomes an empty string when missing.
            next.merchants.push_back({m["id"].get<std::string>(), m.value("name", std::string())});
        }
    }
    // "parameterSets" is stored as given, without a shape check.
    if (doc.contains("parameterSets")) next.parameterSets = doc["parameterSets"];
    current_ = std::move(next);
    return true;
}

// Discards every update and returns to the constructor's defaults.
void SettingsStore::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = defaults_;
}

nlohmann::ordered_json SettingsStore::toJson(const Settings& s) {
    nlohmann::ordered_json doc;
    doc["tokenLifetime"] = s.tokenLifetime;
    doc["refreshTokenLifetime"] = s.refreshTokenLifetime;
    doc["delayMs"] = s.delayMs;
    doc["knownMerchantsOnly"] = s.knownMerchantsOnly;
    doc["maxPageSize"] = s.maxPageSize;
    nlohmann::ordered_json merchants = nlohmann::ordered_json::array();
    for (const auto& m : s.merchants) merchants.push_back({{"id", m.id}, {"name", m.name}});
    doc["merchants"] = merchants;
    doc["parameterSets"] = s.parameterSets;
    return doc;
}

}  // namespace zelsim
