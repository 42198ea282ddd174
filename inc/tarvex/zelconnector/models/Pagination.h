#ifndef TARVEX_ZELCONNECTOR_MODELS_PAGINATION_H
#define TARVEX_ZELCONNECTOR_MODELS_PAGINATION_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The paging block of a list answer.
class Pagination : public http::body::JsonBody {
public:
    Pagination();
    Pagination(int items, int start, int total);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record owned by the caller.
    static Pagination* fromJson(tarvex::tools::JsonFile& builder);

    bool itemsPerPageIsSet;
    bool startIndexIsSet;
    bool totalResultsIsSet;
    int itemsPerPage;
    int startIndex;
    int totalResults;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
