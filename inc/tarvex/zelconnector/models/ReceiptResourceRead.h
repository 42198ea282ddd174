#ifndef TARVEX_ZELCONNECTOR_MODELS_RECEIPTRESOURCEREAD_H
#define TARVEX_ZELCONNECTOR_MODELS_RECEIPTRESOURCEREAD_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace models {

// The digital-receipt service's description of a receipt: its identifier and
// the receipt types ("MERCHANT", "CONSUMER", ...) it expects. "types" has no
// flag: an empty vector is neither read nor written. Reading appends to the
// types already held.
class ReceiptResourceRead : public http::body::JsonBody {
public:
    ReceiptResourceRead();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;

    std::string id;
    std::vector<std::string> types;
    bool idIsSet;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
