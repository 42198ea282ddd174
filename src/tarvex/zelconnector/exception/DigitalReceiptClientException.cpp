/*
 * Exception decoded from a client error response's text like ClientException, then renamed
 * DigitalReceiptClientException over the base's name.
 */
#include "tarvex/zelconnector/exception/DigitalReceiptClientException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

DigitalReceiptClientException::DigitalReceiptClientException(const std::string& clientErrorResponse)
    : ClientException(clientErrorResponse) {
    setName("DigitalReceiptClientException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
