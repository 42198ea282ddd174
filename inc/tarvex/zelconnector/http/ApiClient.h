#ifndef TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H
#define TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H

#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Turns an API operation's request configuration into an absolute request,
// has the context's HTTP client execute it and returns a SuccessResponse;
// every other outcome is thrown as std::runtime_error carrying the response
// envelope.
class ApiClient {
public:
    static const std::string ContentType;
    static const std::string Accept;
    static const std::string JsonBodyType;
    static const std::string FormUrlEncMediaType;
    static const std::string OctetMediaType;

    // One trailing "/" of `baseUrl` is dropped.
    explicit ApiClient(const std::string& baseUrl);

    // A new SuccessResponse owned by the caller, or a thrown std::runtime_error.
    response::ApiResponse* request(const request::RequestConfig* requestConfig);

    const std::string& baseUrl() const { return baseUrl_; }

private:
    std::string baseUrl_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
