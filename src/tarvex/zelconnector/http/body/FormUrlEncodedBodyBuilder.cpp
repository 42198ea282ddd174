/*
 * Collects form fields one at a time and then creates a form-urlencoded body from a copy of them.
 */
#include "tarvex/zelconnector/http/body/FormUrlEncodedBodyBuilder.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

FormUrlEncodedBodyBuilder& FormUrlEncodedBodyBuilder::add(std::string key, std::string value) {
    // A repeated key replaces the earlier value.
    data_[std::move(key)] = std::move(value);
    return *this;
}

// Copies the map, so the builder can be reused; the caller owns the returned object.
FormUrlEncodedBody* FormUrlEncodedBodyBuilder::build() const { return new FormUrlEncodedBody(data_); }

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
