#ifndef TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H
#define TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H

#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "tarvex/zelconnector/http/response/Response.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Turns an API operation's request configuration into an absolute request,
// has the transport of its call's context execute it under the call's
// deadline (repeated when the outcome is
// unknown or transient and a repeat is safe) and returns a SuccessResponse;
// every other outcome is thrown as an ExchangeFailure (a TransportFailure
// when no answer came) whose what() is the response envelope of the last
// attempt.
class ApiClient {
public:
    static const std::string ContentType;
    static const std::string Accept;
    static const std::string JsonBodyType;
    static const std::string FormUrlEncMediaType;
    static const std::string OctetMediaType;

    // One trailing "/" of `baseUrl` is dropped. The written design's
    // constructor: each request runs under a call of its own on the context
    // P720Context::getInstance() gives when it is made.
    explicit ApiClient(const std::string& baseUrl);
    // Requests run under `call`: its path's context and its deadline.
    ApiClient(const std::string& baseUrl, std::shared_ptr<CallContext> call);

    // A new SuccessResponse owned by the caller, or a thrown ExchangeFailure.
    response::ApiResponse* request(const request::RequestConfig* requestConfig);

    const std::string& baseUrl() const { return baseUrl_; }

    // True when `path` can be sent as a file body: a regular file of at most
    // the upload limit that can be opened now.
    static bool uploadable(const std::string& path);

private:
    static response::Response* exchange(CallContext& call, const request::Request& request,
                                        const request::RequestConfig& config);

    std::string baseUrl_;
    std::shared_ptr<CallContext> call_;  // null for the written design's constructor
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
