#ifndef TARVEX_ZELCONNECTOR_HTTP_HTTPTRANSPORT_H
#define TARVEX_ZELCONNECTOR_HTTP_HTTPTRANSPORT_H

#include "tarvex/zelconnector/http/policy/TransferSettings.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"

namespace tarvex {
namespace zelconnector {
namespace http {

// What the API client needs from a transport: one exchange per call. The
// curl client is the production transport; unit tests put a scripted one in
// its place. Implementations must allow calls from several threads at once.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // A new Response owned by the caller (any HTTP status), or a thrown
    // TransportFailure: every failure to get an answer is one, so that the
    // API client can tell from it whether the exchange may be repeated.
    virtual response::Response* execute(const request::Request* request, const TransferSettings& settings) = 0;

protected:
    HttpTransport() = default;
    HttpTransport(const HttpTransport&) = default;
    HttpTransport& operator=(const HttpTransport&) = default;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
