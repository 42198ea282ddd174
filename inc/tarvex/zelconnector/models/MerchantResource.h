#ifndef TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCE_H
#define TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// A merchant's identifier and name.
class MerchantResource : public http::body::JsonBody {
public:
    MerchantResource();
    MerchantResource(std::string merchantId, std::string merchantName);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record owned by the caller.
    static MerchantResource* fromJson(tarvex::tools::JsonFile& builder);

    bool idIsSet;
    bool nameIsSet;
    std::string id;
    std::string name;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
