/*
 * Wraps one pointer string, with its IsSet flag, read from and written to the pointer key of a
 * JsonFile.
 */
#include "tarvex/zelconnector/models/ErrorInstance.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

ErrorInstance::ErrorInstance() : pointerIsSet(false) {}

// Supplying a value here marks it as given.
ErrorInstance::ErrorInstance(std::string ptr) : pointerIsSet(true), pointer(std::move(ptr)) {}

void ErrorInstance::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "pointer", pointer, pointerIsSet);
}

void ErrorInstance::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "pointer", pointer, pointerIsSet);
}

// The caller owns the returned record; the unique_ptr frees it if reading throws.
ErrorInstance* ErrorInstance::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<ErrorInstance> record(new ErrorInstance());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
