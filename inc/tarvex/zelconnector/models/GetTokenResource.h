/*
 * Holds an access token with its lifetime, scope and type, each behind an IsSet flag of the same
 * stem, as the two JSON overrides map them.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_GETTOKENRESOURCE_H
#define TARVEX_ZELCONNECTOR_MODELS_GETTOKENRESOURCE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/models/OfflineAccessScope.h"
#include "tarvex/zelconnector/models/TokenType.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The token document with "scope" written before "token_type".
class GetTokenResource : public http::body::JsonBody {
public:
    GetTokenResource();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;
    static GetTokenResource* fromJson(tarvex::tools::JsonFile& builder);

    // Each flag guards the same-named member below.
    bool accessTokenIsSet;
    bool expiresInIsSet;
    bool scopeIsSet;
    bool tokenTypeIsSet;
    std::string accessToken;
    int expiresIn;  // seconds
    OfflineAccessScope scope;
    // The fields helpers treat the type as a single value: reading sets Bearer whenever the key
    // exists, and writing always sends "Bearer".
    TokenType tokenType;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
