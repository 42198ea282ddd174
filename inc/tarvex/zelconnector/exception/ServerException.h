#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_SERVEREXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_SERVEREXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// The record of a server-error response: the code is the envelope's
// "statusCode" (-1 when absent) and the message its "body" ("" when absent).
// Text that is not an envelope gives -1 and "".
class ServerException : public Exception {
public:
    explicit ServerException(const std::string& serverErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
