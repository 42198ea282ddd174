#ifndef TARVEX_ZELCONNECTOR_MODELS_SCOPEVALUE_H
#define TARVEX_ZELCONNECTOR_MODELS_SCOPEVALUE_H

namespace tarvex {
namespace zelconnector {
namespace models {

// "value" of a token scope: any text reads as OfflineAccess, which is written
// as "OfflineAccess".
enum ScopeValue {
    OfflineAccess = 0,
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
