/*
 * Declares a ServerException subtype whose one constructor takes the text of a server-error
 * response.
 */
#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_DIGITALRECEIPTSERVEREXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_DIGITALRECEIPTSERVEREXCEPTION_H

#include "tarvex/zelconnector/exception/ServerException.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

class DigitalReceiptServerException : public ServerException {
public:
    // Explicit, so a plain string never turns into this record implicitly.
    explicit DigitalReceiptServerException(const std::string& serverErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
