/*
 * Holds one page of merchants: a pagination object with its IsSet flag and a vector of
 * MerchantResourceRead records in data. Reading enters the data array, builds one record per
 * object element and leaves the array again; writing creates the array and one object per record.
 * Each entered child is closed with exitChild, so the JsonFile cursor ends where it began.
 */
#include "tarvex/zelconnector/models/MerchantResourceListResponse.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>

namespace tarvex {
namespace zelconnector {
namespace models {

MerchantResourceListResponse::MerchantResourceListResponse() : paginationIsSet(false) {}

MerchantResourceListResponse::MerchantResourceListResponse(const Pagination& pag,
                                                           const std::vector<MerchantResourceRead>& merchants)
    : paginationIsSet(true), pagination(pag), data(merchants) {}

// Appends to data without clearing it, so call it on a fresh record to avoid keeping earlier
// entries.
void MerchantResourceListResponse::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readObject(builder, "pagination", pagination, paginationIsSet);
    if (builder.exists("data") && builder.enterChild("data", true)) {
        const long length = builder.getChildrenCount();
        // The count is taken once on entering the array; each successful enterChildId is paired
        // with an exitChild before the next index.
        for (long i = 0; i < length; ++i) {
            if (!builder.enterChildId(i)) continue;  // not an object
            MerchantResourceRead merchant;
            merchant.initFromJson(builder);
            data.push_back(merchant);
            builder.exitChild();
        }
        builder.exitChild();
    }
}

void MerchantResourceListResponse::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeObject(builder, "pagination", pagination, paginationIsSet);
    // When the array cannot be created nothing from data is written and no exitChild is owed.
    if (!builder.createArray("data")) return;
    // Example: with three records where the second object cannot be created, the first goes to
    // index 0 and the third to index 1.
    long written = 0;
    for (const MerchantResourceRead& merchant : data) {
        // An element that cannot be created leaves its index to the next one.
        if (builder.createObject(tarvex::tools::JsonFile::indexKey(written))) {
            merchant.toJson(builder);
            builder.exitChild();
            ++written;
        }
    }
    builder.exitChild();
}

MerchantResourceListResponse* MerchantResourceListResponse::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<MerchantResourceListResponse> record(new MerchantResourceListResponse());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
