// The "offset" and "limit" query parameters of list operations and the "pagination" block.
#pragma once

#include "Exchange.h"

#include <nlohmann/json.hpp>

#include <cstddef>

namespace zelsim {

struct Paging {
    std::size_t offset = 0;
    std::size_t limit = 20;

    // False with a 400 reply in `failure` for a value that is not a non-negative integer.
    // A limit above `maxLimit` is cut to it.
    static bool read(const SimRequest& request, int maxLimit, int defaultLimit, Paging& paging, SimReply& failure);
    nlohmann::ordered_json toJson(std::size_t total) const;
};

}  // namespace zelsim
