#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSFERLIMITS_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSFERLIMITS_H

#include <cstddef>

namespace tarvex {
namespace zelconnector {
namespace http {

// Bounds of one transfer. The defaults let a terminal on a slow mobile link
// finish its exchanges while a dead peer cannot hold it for ever.
struct TransferLimits {
    long connectTimeoutMs = 30000;               // TCP and TLS set-up
    long lowSpeedBytesPerSecond = 1;             // a transfer slower than this ...
    long lowSpeedTimeSeconds = 60;               // ... for this long is aborted
    size_t maxBodyBytes = 4 * 1024 * 1024;       // response body kept in memory
    size_t maxDownloadBytes = 64 * 1024 * 1024;  // response body written to the download file
    size_t maxHeaderBytes = 64 * 1024;           // all response headers together
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
