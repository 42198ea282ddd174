/*
 * Declares the JSON model of a merchant's store: identifier, name and reference as text, plus a
 * nested StoreResourceLocation, each with a presence flag, read and written through the JsonBody
 * overrides.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_STORERESOURCEWRITE_H
#define TARVEX_ZELCONNECTOR_MODELS_STORERESOURCEWRITE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/StoreResourceLocation.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The "store" object of a transaction's merchant.
class StoreResourceWrite : public http::body::JsonBody {
public:
    StoreResourceWrite();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;

    bool idIsSet;
    bool locationIsSet;
    bool nameIsSet;
    bool referenceIsSet;
    std::string id;
    // A nested model whose own five flags mark which of its address fields are present.
    StoreResourceLocation location;
    std::string name;
    std::string reference;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
