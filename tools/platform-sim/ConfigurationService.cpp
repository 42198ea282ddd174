/*
 * Answers a device's request for its computed parameter sets and counts, per merchant, how many
 * such requests it has served. The caller passes in the TokenHolder taken from the bearer check,
 * and handle echoes its identifiers beside the current settings' parameter sets. reset and state
 * clear and report the counters under the same mutex that handle uses.
 */
#include "ConfigurationService.h"

#include "Text.h"

namespace zelsim {

ConfigurationService::ConfigurationService(SettingsStore& settings) : settings_(settings) {}

SimReply ConfigurationService::handle(const SimRequest& request, const TokenHolder& holder) {
    // Only this one exact path is served. The 404 detail puts PREFIX back in front, because
    // request.path arrives relative to it.
    if (request.path != "/v1/service-configurations/devices/me/parameter-sets/computed") {
        return SimReply::problem(404, "Not Found", "No resource at " + std::string(PREFIX) + request.path);
    }
    if (request.method != "POST") {
        return SimReply::problem(405, "Method Not Allowed", "Use POST").header("Allow", "POST");
    }
    // Parsing without exceptions gives a discarded value on bad JSON. Only the body's shape is
    // checked; its content is not used.
    const nlohmann::ordered_json message = nlohmann::ordered_json::parse(request.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return SimReply::problem(400, "Bad Request", "The request body must be a JSON object");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The counter moves only after the request has passed every check, so 404, 405 and 400
        // replies are not counted. A merchant's first valid call creates its entry, which ends at
        // 1.
        ++served_[holder.merchantId];
    }
    nlohmann::ordered_json doc;
    doc["merchantId"] = holder.merchantId;
    doc["storeId"] = holder.storeId;
    doc["logicalDeviceId"] = holder.logicalDeviceId;
    doc["physicalDeviceId"] = holder.physicalDeviceId;
    doc["computedAt"] = text::isoTime(text::nowSeconds());
    doc["parameterSets"] = settings_.get().parameterSets;
    return SimReply::json(200, doc);
}

void ConfigurationService::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    served_.clear();
}

nlohmann::ordered_json ConfigurationService::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& m : served_) doc[m.first] = m.second;
    return doc;
}

}  // namespace zelsim
