#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSFERSETTINGS_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSFERSETTINGS_H

#include "tarvex/zelconnector/http/policy/TransferLimits.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {

// What one transfer needs from the application it runs for. It travels with
// the transfer, so that calls for different application paths can share one
// transport at the same time.
struct TransferSettings {
    std::string proxy;                   // proxy URL, "" for a direct connection
    std::vector<std::string> connectTo;  // "HOST:PORT:ADDRESS:PORT" reroutes
    std::string downloadFolder;          // where a file the server sends is written
    TransferLimits limits;
    // When the exported call the transfer serves must end; the latest point
    // for none (an exchange then has its own limit only).
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
