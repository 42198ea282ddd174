// The digital receipt host path /digital-receipt: receipt records, their MERCHANT and
// CONSUMER files, share actions and download links.
//
// A receipt already exists when a new message names the "id" of a stored receipt, or the
// same transaction ("transactionId", or "transaction": {"id"}) as a stored receipt of the
// merchant; the creation then fails with 409, a problem body carrying "DR-DA-ERR-08" and a
// "Location" header that ends in /v1/receipts/{id} of the existing receipt.
#pragma once

#include "DeviceAuthService.h"
#include "Exchange.h"
#include "SettingsStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelsim {

class ReceiptService {
public:
    static constexpr const char* PREFIX = "/digital-receipt";
    static constexpr const char* ALREADY_EXISTS = "DR-DA-ERR-08";

    // `publicBase` is the absolute URL of PREFIX, for download links.
    ReceiptService(SettingsStore& settings, std::string publicBase);

    // `request.path` is relative to PREFIX.
    SimReply handle(const SimRequest& request, const TokenHolder& holder);
    void reset();
    // The stored receipts per merchant, with file sizes and share actions.
    nlohmann::ordered_json state() const;

private:
    struct ReceiptFile {
        std::string bytes;
        std::string contentType;
        int64_t uploadedAt = 0;
    };
    // The implicit destructor runs nlohmann::json's, which may allocate while it frees
    // nested values; nothing of ours throws there.
    // NOLINTNEXTLINE(bugprone-exception-escape)
    struct Receipt {
        nlohmann::ordered_json doc;
        std::string transactionRef;
        std::map<std::string, ReceiptFile> files;
        std::vector<nlohmann::ordered_json> shares;
    };
    struct Book {
        std::vector<std::string> order;
        std::map<std::string, Receipt> byId;
    };

    SimReply create(const SimRequest& request, const std::string& merchantId);
    SimReply search(const SimRequest& request, const std::string& merchantId);
    SimReply get(const Receipt& receipt) const;
    SimReply upload(const SimRequest& request, Receipt& receipt);
    SimReply download(const SimRequest& request, const Receipt& receipt) const;
    SimReply downloadLink(const Receipt& receipt) const;
    SimReply share(const SimRequest& request, Receipt& receipt);
    static nlohmann::ordered_json view(const Receipt& receipt);
    std::string location(const std::string& id) const;

    SettingsStore& settings_;
    std::string publicBase_;
    mutable std::mutex mutex_;
    std::map<std::string, Book> books_;
};

}  // namespace zelsim
