#ifndef TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H
#define TARVEX_ZELCONNECTOR_HTTP_APICLIENT_H

#include "tarvex/zelconnector/http/policy/RetryPolicy.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "tarvex/zelconnector/http/response/Response.h"

#include <string>

namespace tarvex {
namespace zelconnector {
class P720Context;
namespace http {

// Turns an API operation's request configuration into an absolute request,
// has the context's transport execute it (repeated when the outcome is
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

    // One trailing "/" of `baseUrl` is dropped.
    explicit ApiClient(const std::string& baseUrl);

    // A new SuccessResponse owned by the caller, or a thrown ExchangeFailure.
    response::ApiResponse* request(const request::RequestConfig* requestConfig);

    const std::string& baseUrl() const { return baseUrl_; }

private:
    response::Response* exchange(P720Context& context, const request::Request& request,
                                 const request::RequestConfig& config);
    // Logs and waits when the policy repeats the attempt; false when it does not.
    static bool pauseBeforeRepeat(const RetryPolicy& policy, const RetryPolicy::Attempt& attempt);

    std::string baseUrl_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
