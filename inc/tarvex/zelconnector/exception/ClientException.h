#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_CLIENTEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_CLIENTEXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// The record of a client-error response: the code is the envelope's
// "statusCode" (-1 when absent) and the message its "body" ("" when absent).
// Text that is not an envelope gives -1 and "".
class ClientException : public Exception {
public:
    explicit ClientException(const std::string& clientErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
