/*
 * Carries only a pagination object, read from and written to the pagination key, with an IsSet
 * flag telling whether it was read or supplied.
 */
#include "tarvex/zelconnector/models/PaginatedListResponse.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>

namespace tarvex {
namespace zelconnector {
namespace models {

PaginatedListResponse::PaginatedListResponse() : paginationIsSet(false) {}

// Copies the given Pagination and marks it given.
PaginatedListResponse::PaginatedListResponse(const Pagination& pag) : paginationIsSet(true), pagination(pag) {}

void PaginatedListResponse::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readObject(builder, "pagination", pagination, paginationIsSet);
}

void PaginatedListResponse::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeObject(builder, "pagination", pagination, true);
}

// The caller owns the returned record; the unique_ptr frees it if reading throws.
PaginatedListResponse* PaginatedListResponse::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<PaginatedListResponse> record(new PaginatedListResponse());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
