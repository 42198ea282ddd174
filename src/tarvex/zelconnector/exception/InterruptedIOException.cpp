/*
 * Carries the given message with code EC_TIMEOUT, both marked set, under the name
 * InterruptedIOException.
 */
#include "tarvex/zelconnector/exception/InterruptedIOException.h"

#include "zel_connector.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

InterruptedIOException::InterruptedIOException(const std::string& message) : Exception(message, EC_TIMEOUT) {
    setName("InterruptedIOException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
