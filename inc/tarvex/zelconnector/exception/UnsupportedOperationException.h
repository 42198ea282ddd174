#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_UNSUPPORTEDOPERATIONEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_UNSUPPORTEDOPERATIONEXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// An operation the library does not offer. Code EC_UNSUPPORTED_OPERATION.
class UnsupportedOperationException : public Exception {
public:
    explicit UnsupportedOperationException(const std::string& message);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
