/*
 * Represents a problem report with a title, a type, detail text and a nested instance object, each
 * with an IsSet flag, and converts it to and from a JsonFile. fromJson builds a fresh record and
 * fills it through initFromJson, and toJson writes the same four keys back.
 */
#include "tarvex/zelconnector/models/Error.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace models {

namespace {

// The problem-detail member name of RFC 9457, used for reading and writing
// alike so that a record reads back what it wrote.
const char* const DETAIL_KEY = "detail";

}  // namespace

Error::Error() : titleIsSet(false), typeIsSet(false), detailsIsSet(false), instanceIsSet(false) {}

// Marks only title and type as given; details and instance stay unset until read from JSON.
Error::Error(std::string errorTitle, std::string errorType)
    : titleIsSet(true),
      typeIsSet(true),
      detailsIsSet(false),
      instanceIsSet(false),
      title(std::move(errorTitle)),
      type(std::move(errorType)) {}

void Error::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "title", title, titleIsSet);
    fields::readString(builder, "type", type, typeIsSet);
    fields::readString(builder, DETAIL_KEY, details, detailsIsSet);
    fields::readObject(builder, "instance", instance, instanceIsSet);
}

void Error::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "title", title, titleIsSet);
    fields::writeString(builder, "type", type, typeIsSet);
    fields::writeString(builder, DETAIL_KEY, details, detailsIsSet);
    fields::writeObject(builder, "instance", instance, instanceIsSet);
}

// Returns a heap record the caller must delete; the unique_ptr frees it if initFromJson throws,
// and release hands ownership over only after a full read.
Error* Error::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<Error> record(new Error());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
