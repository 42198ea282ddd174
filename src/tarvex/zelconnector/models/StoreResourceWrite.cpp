/*
 * Holds a store as sent in a write: id, name and reference strings plus a nested location object,
 * each with an IsSet flag, read and written in the same key order.
 */
#include "tarvex/zelconnector/models/StoreResourceWrite.h"

#include "tarvex/zelconnector/models/JsonFields.h"

namespace tarvex {
namespace zelconnector {
namespace models {

StoreResourceWrite::StoreResourceWrite()
    : idIsSet(false), locationIsSet(false), nameIsSet(false), referenceIsSet(false) {}

void StoreResourceWrite::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "id", id, idIsSet);
    // location is read as a nested object through readObject, unlike the three string keys.
    fields::readObject(builder, "location", location, locationIsSet);
    fields::readString(builder, "name", name, nameIsSet);
    fields::readString(builder, "reference", reference, referenceIsSet);
}

void StoreResourceWrite::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "id", id, idIsSet);
    fields::writeObject(builder, "location", location, locationIsSet);
    fields::writeString(builder, "name", name, nameIsSet);
    fields::writeString(builder, "reference", reference, referenceIsSet);
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
