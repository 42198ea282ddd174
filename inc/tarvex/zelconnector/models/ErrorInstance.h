#ifndef TARVEX_ZELCONNECTOR_MODELS_ERRORINSTANCE_H
#define TARVEX_ZELCONNECTOR_MODELS_ERRORINSTANCE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The "instance" of a problem document: where in the request the problem lies.
class ErrorInstance : public http::body::JsonBody {
public:
    ErrorInstance();
    explicit ErrorInstance(std::string ptr);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    // A new record read from the cursor's node; the caller owns it.
    static ErrorInstance* fromJson(tarvex::tools::JsonFile& builder);

    bool pointerIsSet;
    std::string pointer;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
