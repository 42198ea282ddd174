/*
 * Exception decoded from a client error response's text like ClientException, then renamed over
 * the base's name.
 */
#include "tarvex/zelconnector/exception/TransactionsClientException.h"

namespace tarvex {
namespace zelconnector {
namespace exception {

TransactionsClientException::TransactionsClientException(const std::string& clientErrorResponse)
    : ClientException(clientErrorResponse) {
    setName("TransactionsClientException");
}

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex
