/*
 * Chooses a network interface from a fixed map of interface numbers to expected status values and
 * names. An interface is usable only when the platform reports exactly its expected status.
 * getInterface keeps the current interface if usable, else tries the others.
 */
#include "tarvex/zelconnector/http/InterfaceResolver.h"

#include "tarvex/zelconnector/logging/Logging.h"
#include "zelplatform/ll_network.h"

namespace tarvex {
namespace zelconnector {
namespace http {

const std::map<int, InterfaceInfo> InterfaceResolver::interfaces = InterfaceResolver::createInterfacesMap();

std::map<int, InterfaceInfo> InterfaceResolver::createInterfacesMap() {
    return {
        {9, InterfaceInfo(0x03000A00, "pcl0")},
        {30, InterfaceInfo(0x01000701, "eth0")},
        {41, InterfaceInfo(0x03000500, "gprs0")},
        {50, InterfaceInfo(0x03000801, "wlan0")},
    };
}

bool InterfaceResolver::isUsable(int interface, const InterfaceInfo& info) {
    unsigned int status = 0;
    int result = LL_Network_GetStatus(interface, &status);
    ZEL_LOG(ZEL_LOG_TRACE, "Interface %d status: %d - %d", interface, result, static_cast<int>(status));
    // A failed status query makes the interface unusable whatever status holds.
    return result == 0 && static_cast<long>(status) == info.status;
}

int InterfaceResolver::getInterface(int current) {
    auto preferred = interfaces.find(current);
    if (preferred != interfaces.end() && isUsable(current, preferred->second)) {
        return current;
    }
    // std::map iterates in ascending key order, so with current 41 unusable and both 9 and 30
    // usable, 9 is returned.
    for (const auto& entry : interfaces) {
        if (entry.first != current && isUsable(entry.first, entry.second)) {
            return entry.first;
        }
    }
    return NO_INTERFACE;
}

const std::string InterfaceResolver::getInterfaceName(int interface) {
    auto it = interfaces.find(interface);
    // Numbers absent from the map yield an empty name.
    return it != interfaces.end() ? it->second.name : std::string();
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
