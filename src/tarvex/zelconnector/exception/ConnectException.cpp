/*
 * Carries the given message with code EC_NETWORK_ERROR, both marked set, under the name
 * ConnectException.
 */
#include "tarvex/zelconnector/exception/ConnectException.h"

#include "zel_connector.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

ConnectException::ConnectException(const std::string& message) : Exception(message, EC_NETWORK_ERROR) {
    setName("ConnectException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
