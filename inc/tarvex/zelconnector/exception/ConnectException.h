#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_CONNECTEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_CONNECTEXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// A failed connection. Code EC_NETWORK_ERROR.
class ConnectException : public Exception {
public:
    explicit ConnectException(const std::string& message);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
