#ifndef TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCELISTRESPONSE_H
#define TARVEX_ZELCONNECTOR_MODELS_MERCHANTRESOURCELISTRESPONSE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/MerchantResourceRead.h"
#include "tarvex/zelconnector/models/Pagination.h"

#include <vector>

namespace tarvex {
namespace zelconnector {
namespace models {

// One page of the merchant directory. "data" has no flag: it is always
// written, as an empty array when there are no merchants. Reading appends to
// the merchants already held.
class MerchantResourceListResponse : public http::body::JsonBody {
public:
    MerchantResourceListResponse();
    MerchantResourceListResponse(const Pagination& pag, const std::vector<MerchantResourceRead>& merchants);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record owned by the caller.
    static MerchantResourceListResponse* fromJson(tarvex::tools::JsonFile& builder);

    bool paginationIsSet;
    Pagination pagination;
    std::vector<MerchantResourceRead> data;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
