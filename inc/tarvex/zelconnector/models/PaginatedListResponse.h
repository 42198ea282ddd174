#ifndef TARVEX_ZELCONNECTOR_MODELS_PAGINATEDLISTRESPONSE_H
#define TARVEX_ZELCONNECTOR_MODELS_PAGINATEDLISTRESPONSE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/Pagination.h"

namespace tarvex {
namespace zelconnector {
namespace models {

// A list answer reduced to its paging block. "pagination" is always written,
// as an empty object when it was never set.
class PaginatedListResponse : public http::body::JsonBody {
public:
    PaginatedListResponse();
    explicit PaginatedListResponse(const Pagination& pag);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record owned by the caller.
    static PaginatedListResponse* fromJson(tarvex::tools::JsonFile& builder);

    bool paginationIsSet;
    Pagination pagination;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
