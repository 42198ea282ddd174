#ifndef TARVEX_ZELCONNECTOR_MODELS_ERROR_H
#define TARVEX_ZELCONNECTOR_MODELS_ERROR_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/ErrorInstance.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// A problem document ("application/problem+json"): members "title", "type",
// "detail" and the nested "instance", in that order.
class Error : public http::body::JsonBody {
public:
    Error();
    Error(std::string errorTitle, std::string errorType);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record read from the cursor's node; the caller owns it.
    static Error* fromJson(tarvex::tools::JsonFile& builder);

    bool titleIsSet;
    bool typeIsSet;
    bool detailsIsSet;
    bool instanceIsSet;
    std::string title;
    std::string type;
    std::string details;  // the "detail" member
    ErrorInstance instance;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
