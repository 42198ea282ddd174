/*
 * Reads a receipt's id and an array of type strings from a JsonFile and writes them back, calling
 * the JsonFile directly instead of the JsonFields helpers.
 */
#include "tarvex/zelconnector/models/ReceiptResourceRead.h"

#include "tarvex/zelconnector/logging/Logging.h"

#include <cstddef>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

ReceiptResourceRead::ReceiptResourceRead() : idIsSet(false) {}

// types is appended to, not cleared, so each call adds the array's strings after any already held.
void ReceiptResourceRead::initFromJson(tarvex::tools::JsonFile& builder) {
    if (builder.exists("id")) {
        id = builder.getString("id");
        idIsSet = true;
    }
    // Each element is fetched by the key indexKey makes from its position, and the array is left
    // with exitChild after the loop.
    if (builder.exists("types") && builder.enterChild("types", true)) {
        const long typesNb = builder.getChildrenCount();
        for (long i = 0; i < typesNb; ++i) {
            const std::string key = tarvex::tools::JsonFile::indexKey(i);
            std::string value = builder.getString(key);
            ZEL_LOG(ZEL_LOG_WARN, "ReceiptResourceRead::types:%s=%s", key.c_str(), value.c_str());
            types.push_back(std::move(value));
        }
        builder.exitChild();
    }
}

void ReceiptResourceRead::toJson(tarvex::tools::JsonFile& builder) const {
    if (idIsSet) builder.setString("id", id);
    // An empty types vector writes no array at all; a failed createArray also skips the loop and
    // its exitChild.
    if (!types.empty() && builder.createArray("types")) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            builder.setString(tarvex::tools::JsonFile::indexKey(static_cast<long>(i)), types[i]);
        }
        builder.exitChild();
    }
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
