/*
 * Exception decoded from a server error response's text like ServerException, then renamed over
 * the base's name.
 */
#include "tarvex/zelconnector/exception/TransactionsServerException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

TransactionsServerException::TransactionsServerException(const std::string& serverErrorResponse)
    : ServerException(serverErrorResponse) {
    setName("TransactionsServerException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
