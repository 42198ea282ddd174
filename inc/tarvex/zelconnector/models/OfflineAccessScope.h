/*
 * Declares the JSON model of a token's scope object: a single ScopeValue with its presence flag,
 * read and written through the JsonBody overrides and the static fromJson.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_OFFLINEACCESSSCOPE_H
#define TARVEX_ZELCONNECTOR_MODELS_OFFLINEACCESSSCOPE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/ScopeValue.h"

namespace tarvex {
namespace zelconnector {
namespace models {

// The nested "scope" object of the token documents.
class OfflineAccessScope : public http::body::JsonBody {
public:
    OfflineAccessScope();
    // ScopeValue has the single enumerator OfflineAccess, so this is the only value a scope can
    // hold.
    explicit OfflineAccessScope(ScopeValue scopeValue);

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    static OfflineAccessScope* fromJson(tarvex::tools::JsonFile& builder);

    bool valueIsSet;
    ScopeValue value;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
