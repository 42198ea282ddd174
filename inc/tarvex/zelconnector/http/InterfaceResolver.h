#ifndef TARVEX_ZELCONNECTOR_HTTP_INTERFACERESOLVER_H
#define TARVEX_ZELCONNECTOR_HTTP_INTERFACERESOLVER_H

#include "tarvex/zelconnector/http/InterfaceInfo.h"

#include <map>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Chooses the network link that carries the next transfer.
class InterfaceResolver {
public:
    // Identifier meaning that no link is usable.
    static constexpr int NO_INTERFACE = 60;

    // Link identifier to link, in ascending identifier order.
    static const std::map<int, InterfaceInfo> interfaces;

    // A usable link, preferring `current` while it stays up; NO_INTERFACE
    // when none is usable.
    static int getInterface(int current);
    // The interface name of a link, "" for an unknown identifier.
    static const std::string getInterfaceName(int interface);

private:
    static std::map<int, InterfaceInfo> createInterfacesMap();
    static bool isUsable(int interface, const InterfaceInfo& info);
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
