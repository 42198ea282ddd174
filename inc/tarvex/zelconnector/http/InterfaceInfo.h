#ifndef TARVEX_ZELCONNECTOR_HTTP_INTERFACEINFO_H
#define TARVEX_ZELCONNECTOR_HTTP_INTERFACEINFO_H

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// A network link: the status word the link layer reports while the link can
// carry traffic, and the operating-system interface name to bind to.
class InterfaceInfo {
public:
    InterfaceInfo();
    InterfaceInfo(int status, const char* name);
    InterfaceInfo(const InterfaceInfo&) = default;
    InterfaceInfo& operator=(const InterfaceInfo&) = default;

    long status;
    std::string name;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
