/*
 * Holds the merchant attributes sent in a write: id, name, category code and organization id as
 * strings, and store and location as nested objects, each with an IsSet flag. initFromJson and
 * toJson visit the six keys in one order, the nested ones through readObject and writeObject.
 */
#include "tarvex/zelconnector/models/MerchantResourceWrite.h"

#include "tarvex/zelconnector/models/JsonFields.h"

namespace tarvex {
namespace zelconnector {
namespace models {

// All six flags start false; the string and object members take their own default values.
MerchantResourceWrite::MerchantResourceWrite()
    : locationIsSet(false),
      merchantCategoryCodeIsSet(false),
      nameIsSet(false),
      organizationIdIsSet(false),
      idIsSet(false),
      storeIsSet(false) {}

void MerchantResourceWrite::initFromJson(tarvex::tools::JsonFile& builder) {
    // Keys must match those in toJson exactly for a written record to read back into the same
    // members.
    fields::readString(builder, "id", id, idIsSet);
    fields::readObject(builder, "store", store, storeIsSet);
    fields::readObject(builder, "location", location, locationIsSet);
    fields::readString(builder, "merchantCategoryCode", merchantCategoryCode, merchantCategoryCodeIsSet);
    fields::readString(builder, "name", name, nameIsSet);
    fields::readString(builder, "organizationId", organizationId, organizationIdIsSet);
}

void MerchantResourceWrite::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "id", id, idIsSet);
    fields::writeObject(builder, "store", store, storeIsSet);
    fields::writeObject(builder, "location", location, locationIsSet);
    fields::writeString(builder, "merchantCategoryCode", merchantCategoryCode, merchantCategoryCodeIsSet);
    fields::writeString(builder, "name", name, nameIsSet);
    fields::writeString(builder, "organizationId", organizationId, organizationIdIsSet);
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
