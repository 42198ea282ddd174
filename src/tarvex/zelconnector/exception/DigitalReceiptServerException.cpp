/*
 * Exception decoded from a server error response's text like ServerException, then renamed
 * DigitalReceiptServerException over the base's name.
 */
#include "tarvex/zelconnector/exception/DigitalReceiptServerException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

DigitalReceiptServerException::DigitalReceiptServerException(const std::string& serverErrorResponse)
    : ServerException(serverErrorResponse) {
    setName("DigitalReceiptServerException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
