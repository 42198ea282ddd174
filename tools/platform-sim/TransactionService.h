// The transactions host path /transaction: creation with idempotency keys, lookup,
// listing, search in summary and detailed form, searchable fields and their values.
#pragma once

#include "DeviceAuthService.h"
#include "Exchange.h"
#include "SettingsStore.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim {

class TransactionService {
public:
    static constexpr const char* PREFIX = "/transaction";
    static constexpr const char* IDEMPOTENCY_HEADER = "X-ZEL-Idempotency-Key";

    explicit TransactionService(SettingsStore& settings);

    // `request.path` is relative to PREFIX.
    SimReply handle(const SimRequest& request, const TokenHolder& holder);
    void reset();
    // The stored transactions per merchant.
    nlohmann::ordered_json state() const;

private:
    struct Ledger {
        std::vector<nlohmann::ordered_json> items;  // in creation order
        std::map<std::string, std::size_t> byId;
        std::map<std::string, SimReply> byIdempotencyKey;
    };

    SimReply create(const SimRequest& request, const std::string& merchantId);
    SimReply search(const SimRequest& request, const std::string& merchantId, bool details);
    SimReply list(const SimRequest& request, const std::string& merchantId);
    SimReply fields(const std::string& merchantId);
    SimReply fieldValues(const SimRequest& request, const std::string& merchantId, const std::string& field);
    SimReply byId(const std::string& merchantId, const std::string& id);
    SimReply page(const SimRequest& request, const std::vector<const nlohmann::ordered_json*>& found, bool details);

    SettingsStore& settings_;
    mutable std::mutex mutex_;
    std::map<std::string, Ledger> ledgers_;
};

}  // namespace zelsim
