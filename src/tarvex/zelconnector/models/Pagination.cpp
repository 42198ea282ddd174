/*
 * Holds the three integers of a page position, items per page, start index and total results, each
 * with an IsSet flag, and moves them to and from JSON keys of the same names.
 */
#include "tarvex/zelconnector/models/Pagination.h"

#include "tarvex/zelconnector/models/JsonFields.h"

#include <memory>

namespace tarvex {
namespace zelconnector {
namespace models {

// All counts start at 0 with their flags false, so a zero here does not by itself mean a zero was
// read.
Pagination::Pagination()
    : itemsPerPageIsSet(false),
      startIndexIsSet(false),
      totalResultsIsSet(false),
      itemsPerPage(0),
      startIndex(0),
      totalResults(0) {}

// Example: Pagination(20, 40, 95) sets itemsPerPage 20, startIndex 40 and totalResults 95 and
// marks all three given; no check ties the three values together.
Pagination::Pagination(int items, int start, int total) : Pagination() {
    itemsPerPage = items;
    startIndex = start;
    totalResults = total;
    itemsPerPageIsSet = startIndexIsSet = totalResultsIsSet = true;
}

void Pagination::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readInt(builder, "itemsPerPage", itemsPerPage, itemsPerPageIsSet);
    fields::readInt(builder, "startIndex", startIndex, startIndexIsSet);
    fields::readInt(builder, "totalResults", totalResults, totalResultsIsSet);
}

void Pagination::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeInt(builder, "itemsPerPage", itemsPerPage, itemsPerPageIsSet);
    fields::writeInt(builder, "startIndex", startIndex, startIndexIsSet);
    fields::writeInt(builder, "totalResults", totalResults, totalResultsIsSet);
}

Pagination* Pagination::fromJson(tarvex::tools::JsonFile& builder) {
    std::unique_ptr<Pagination> record(new Pagination());
    record->initFromJson(builder);
    return record.release();
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
