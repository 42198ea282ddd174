/*
 * Constructs interface descriptions; the default status is -1, a given status passes through
 * unsigned int, and a null name becomes empty.
 */
#include "tarvex/zelconnector/http/InterfaceInfo.h"

namespace tarvex {
namespace zelconnector {
namespace http {

InterfaceInfo::InterfaceInfo() : status(-1) {}

InterfaceInfo::InterfaceInfo(int status, const char* name)
    : status(static_cast<long>(static_cast<unsigned int>(status))), name(name != nullptr ? name : "") {}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
