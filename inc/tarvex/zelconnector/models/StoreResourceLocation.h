/*
 * Declares the JSON model of a store's postal location: five text fields, each with a presence
 * flag of the same name, read and written through the JsonBody overrides.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_STORERESOURCELOCATION_H
#define TARVEX_ZELCONNECTOR_MODELS_STORERESOURCELOCATION_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The "location" object of a transaction's store.
class StoreResourceLocation : public http::body::JsonBody {
public:
    StoreResourceLocation();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;

    // Flags come in the same order as the fields they mark.
    bool addressIsSet;
    bool cityIsSet;
    bool countryIsSet;
    bool stateIsSet;
    bool zipCodeIsSet;
    std::string address;
    std::string city;
    std::string country;
    std::string state;
    std::string zipCode;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
