/*
 * Reads the offset and limit query parameters, rejecting anything that is not a non-negative
 * integer with a 400 reply, and renders the matching pagination block.
 */
#include "Paging.h"

#include "Text.h"

namespace zelsim {

bool Paging::read(const SimRequest& request, int maxLimit, int defaultLimit, Paging& paging, SimReply& failure) {
    // Defaults are set first, so an absent parameter leaves them in place.
    paging.offset = 0;
    paging.limit = static_cast<std::size_t>(defaultLimit);
    long long value = 0;
    if (request.hasParam("offset")) {
        if (!text::parseInt(request.param("offset"), value) || value < 0) {
            failure = SimReply::problem(400, "Bad Request", "\"offset\" must be a non-negative integer");
            return false;
        }
        paging.offset = static_cast<std::size_t>(value);
    }
    if (request.hasParam("limit")) {
        if (!text::parseInt(request.param("limit"), value) || value < 0) {
            failure = SimReply::problem(400, "Bad Request", "\"limit\" must be a non-negative integer");
            return false;
        }
        paging.limit = static_cast<std::size_t>(value);
    }
    // The cap applies to the default as well as to a sent limit: limit=500 with maxLimit 100
    // becomes 100, while limit=0 is kept.
    if (paging.limit > static_cast<std::size_t>(maxLimit)) paging.limit = static_cast<std::size_t>(maxLimit);
    return true;
}

nlohmann::ordered_json Paging::toJson(std::size_t total) const {
    // The total is passed in by the caller, as a count taken before paging.
    return {{"itemsPerPage", limit}, {"startIndex", offset}, {"totalResults", total}};
}

}  // namespace zelsim
