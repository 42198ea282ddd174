#ifndef TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCEWRITE_H
#define TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCEWRITE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/MerchantResourceLocation.h"
#include "tarvex/zelconnector/models/StoreResourceWrite.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The "merchant" object of a transaction.
// The flags are declared in another order than the fields; reading and
// writing follow the field order.
class MerchantResourceWrite : public http::body::JsonBody {
public:
    MerchantResourceWrite();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;

    bool locationIsSet;
    bool merchantCategoryCodeIsSet;
    bool nameIsSet;
    bool organizationIdIsSet;
    bool idIsSet;
    bool storeIsSet;
    std::string id;
    StoreResourceWrite store;
    MerchantResourceLocation location;
    std::string merchantCategoryCode;
    std::string name;
    std::string organizationId;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
