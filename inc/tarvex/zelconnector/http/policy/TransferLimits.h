#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSFERLIMITS_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSFERLIMITS_H

#include <cstddef>

namespace tarvex {
namespace zelconnector {
namespace http {

// The transport's limits, all in one place. The defaults let a terminal on a
// slow mobile link finish its exchanges while a dead or trickling peer cannot
// hold a call for ever. Tests shorten them through the context.
struct TransferLimits {
    long connectTimeoutMs = 30000;    // TCP and TLS set-up
    long lowSpeedBytesPerSecond = 1;  // an exchange slower than this ...
    long lowSpeedTimeSeconds = 60;    // ... for this long is aborted
    long exchangeTimeoutMs = 120000;  // total time of one exchange, besides ...
    long uploadAllowanceMs = 1000;    // ... this much more per started ...
    size_t uploadUnitBytes = 4096;    // ... unit of the file it uploads
    // Total time of one exported call: its token exchanges, its service
    // exchange and their retries together, plus the allowance of its uploads.
    long callTimeoutMs = 300000;
    size_t maxBodyBytes = 4 * 1024 * 1024;       // response body kept in memory
    size_t maxDownloadBytes = 64 * 1024 * 1024;  // response body written to the download file
    size_t maxHeaderBytes = 64 * 1024;           // all response headers together
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
