/*
 * Models a scope that can take only the OfflineAccess value, with an IsSet flag telling whether it
 * was given.
 */
#include "tarvex/zelconnector/models/OfflineAccessScope.h"

#include <memory>

namespace tarvex {
namespace zelconnector {
namespace models {

// value already holds OfflineAccess before any read, but valueIsSet stays false.
OfflineAccessScope::OfflineAccessScope() : valueIsSet(false), value(OfflineAccess) {}

OfflineAccessScope::OfflineAccessScope(ScopeValue scopeValue) : valueIsSet(true), value(scopeValue) {}

void OfflineAccessScope::initFromJson(tarvex::tools::JsonFile& builder) {
    // Any value key that is present, whatever its text, sets the scope to OfflineAccess and marks
    // it given.
    if (builder.exists("value")) {
        builder.getString("value");  // the only scope there is: the text does not matter
        value = OfflineAccess;
        valueIsSet = true;
    }
}

void OfflineAccessScope::toJson(tarvex::tools::JsonFile& builder) const {
    // The text written is always the literal OfflineAccess, so a record read from any other text
    // writes back OfflineAccess.
    if (valueIsSet) builder.setString("value", "OfflineAccess");
}

OfflineAccessScope* OfflineAccessScope::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<OfflineAccessScope> record(new OfflineAccessScope());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
