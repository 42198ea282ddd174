/*
 * Builds an exception whose message is the response text and that keeps the exchange's outcome for
 * whoever catches it.
 */
#include "tarvex/zelconnector/http/ExchangeFailure.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

ExchangeFailure::ExchangeFailure(const std::string& envelope, ExchangeOutcome outcome)
    : std::runtime_error(envelope), outcome_(std::move(outcome)) {}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
