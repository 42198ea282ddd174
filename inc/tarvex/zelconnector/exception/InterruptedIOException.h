#ifndef TARVEX_ZELCONNECTOR_EXCEPTION_INTERRUPTEDIOEXCEPTION_H
#define TARVEX_ZELCONNECTOR_EXCEPTION_INTERRUPTEDIOEXCEPTION_H

#include "tarvex/zelconnector/exception/Exception.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace exception {

// An exchange that timed out. Code EC_TIMEOUT.
class InterruptedIOException : public Exception {
public:
    explicit InterruptedIOException(const std::string& message);
};

}  // namespace exception
}  // namespace zelconnector
}  // namespace tarvex

#endif
