/*
 * Holds a store's postal location as five strings, address, city, country, state and zip code,
 * each with an IsSet flag, read from and written to JSON keys of the same names.
 */
#include "tarvex/zelconnector/models/StoreResourceLocation.h"

#include "tarvex/zelconnector/models/JsonFields.h"

namespace tarvex {
namespace zelconnector {
namespace models {

// Every flag starts false, so a default location marks nothing as given.
StoreResourceLocation::StoreResourceLocation()
    : addressIsSet(false), cityIsSet(false), countryIsSet(false), stateIsSet(false), zipCodeIsSet(false) {}

// Keys are camelCase, zipCode included, and must agree between this method and toJson.
void StoreResourceLocation::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "address", address, addressIsSet);
    fields::readString(builder, "city", city, cityIsSet);
    fields::readString(builder, "country", country, countryIsSet);
    fields::readString(builder, "state", state, stateIsSet);
    fields::readString(builder, "zipCode", zipCode, zipCodeIsSet);
}

void StoreResourceLocation::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "address", address, addressIsSet);
    fields::writeString(builder, "city", city, cityIsSet);
    fields::writeString(builder, "country", country, countryIsSet);
    fields::writeString(builder, "state", state, stateIsSet);
    fields::writeString(builder, "zipCode", zipCode, zipCodeIsSet);
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
