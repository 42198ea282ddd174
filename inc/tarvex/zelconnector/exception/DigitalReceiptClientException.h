/*
 * Declares a ClientException subtype whose one constructor takes the text of a client-error
 * response.
 */
#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_DIGITALRECEIPTCLIENTEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_DIGITALRECEIPTCLIENTEXCEPTION_H

#include "tarvex/zelconnector/exception/ClientException.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

class DigitalReceiptClientException : public ClientException {
public:
    // Explicit, so a plain string never turns into this record implicitly.
    explicit DigitalReceiptClientException(const std::string& clientErrorResponse);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
