#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_HEADERBLOCK_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_HEADERBLOCK_H

#include <map>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// The header map of a response, kept as the header lines received until it
// is read: most answers are used for their body alone.
class HeaderBlock {
public:
    using Headers = std::map<std::string, std::string>;

    // No header map.
    HeaderBlock() = default;
    // Takes ownership of `headers` (may be null).
    explicit HeaderBlock(Headers* headers);
    // The header lines of every response received, "Name: value\r\n" each.
    explicit HeaderBlock(std::string lines);
    HeaderBlock(HeaderBlock&& other) noexcept = default;
    HeaderBlock& operator=(HeaderBlock&& other) noexcept = default;
    HeaderBlock(const HeaderBlock&) = delete;
    HeaderBlock& operator=(const HeaderBlock&) = delete;
    ~HeaderBlock() = default;

    // The map, parsed from the lines on first use; null for none.
    const Headers* get() const;
    // Hands the map to the caller; none is kept.
    Headers* pick();

    // Header lines "Name: value" of every response in `lines`, the last value
    // of a repeated name winning; lines without ": " are skipped.
    static Headers* parse(const std::string& lines);

private:
    mutable std::string lines_;
    mutable bool unparsed_ = false;
    mutable std::unique_ptr<Headers> headers_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
