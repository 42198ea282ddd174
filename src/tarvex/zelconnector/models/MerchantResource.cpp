/*
 * Pairs a merchant id and name, each with an IsSet flag, and moves them to and from the id and
 * name keys of a JsonFile.
 */
#include "tarvex/zelconnector/models/MerchantResource.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

MerchantResource::MerchantResource() : idIsSet(false), nameIsSet(false) {}

// Delegating first gives the flags defined starting values; both then become true because both
// values are supplied.
MerchantResource::MerchantResource(std::string merchantId, std::string merchantName) : MerchantResource() {
    id = std::move(merchantId);
    name = std::move(merchantName);
    idIsSet = nameIsSet = true;
}

void MerchantResource::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "id", id, idIsSet);
    fields::readString(builder, "name", name, nameIsSet);
}

void MerchantResource::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "id", id, idIsSet);
    fields::writeString(builder, "name", name, nameIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if reading throws.
MerchantResource* MerchantResource::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<MerchantResource> record(new MerchantResource());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
