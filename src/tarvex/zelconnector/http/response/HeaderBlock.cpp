/*
 * A header map that either owns a parsed map or holds raw header lines that are parsed on first
 * access.
 */
#include "tarvex/zelconnector/http/response/HeaderBlock.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

HeaderBlock::HeaderBlock(Headers* headers) : headers_(headers) {}

HeaderBlock::HeaderBlock(std::string lines) : lines_(std::move(lines)), unparsed_(true) {}

const HeaderBlock::Headers* HeaderBlock::get() const {
    if (unparsed_) {
        headers_.reset(parse(lines_));
        // Once parsed, the raw text is dropped and its buffer freed.
        std::string().swap(lines_);
        unparsed_ = false;
    }
    return headers_.get();
}

HeaderBlock::Headers* HeaderBlock::pick() {
    get();
    return headers_.release();
}

HeaderBlock::Headers* HeaderBlock::parse(const std::string& lines) {
    auto headers = std::make_unique<Headers>();
    size_t start = 0;
    // Only lines ending in CRLF count, and text after the last CRLF is ignored; a status line or
    // the blank line has no ": " and is skipped.
    for (size_t end = lines.find("\r\n"); end != std::string::npos; end = lines.find("\r\n", start)) {
        // The first ": " of the line, looked for within the line only.
        const size_t separator = lines.find(": ", start);
        // The name is everything before the first ": " and the value everything after it, so "A:
        // b: c" gives name A and value "b: c"; a repeated name keeps its last value.
        if (separator != std::string::npos && separator + 2 <= end) {
            (*headers)[lines.substr(start, separator - start)].assign(lines, separator + 2, end - separator - 2);
        }
        start = end + 2;
    }
    return headers.release();
}

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
