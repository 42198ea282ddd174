/*
 * Reads and writes a merchant's id and name, each with an IsSet flag, under the id and name keys;
 * MerchantResourceListResponse builds one of these for each element of its data array.
 */
#include "tarvex/zelconnector/models/MerchantResourceRead.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

MerchantResourceRead::MerchantResourceRead() : idIsSet(false), nameIsSet(false) {}

// Delegating first sets both flags false, and they are then set true because both values are
// supplied.
MerchantResourceRead::MerchantResourceRead(std::string merchantId, std::string merchantName) : MerchantResourceRead() {
    id = std::move(merchantId);
    name = std::move(merchantName);
    idIsSet = nameIsSet = true;
}

void MerchantResourceRead::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "id", id, idIsSet);
    fields::readString(builder, "name", name, nameIsSet);
}

void MerchantResourceRead::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "id", id, idIsSet);
    fields::writeString(builder, "name", name, nameIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if reading throws.
MerchantResourceRead* MerchantResourceRead::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<MerchantResourceRead> record(new MerchantResourceRead());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
