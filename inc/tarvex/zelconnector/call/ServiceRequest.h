#ifndef TARVEX_ZELCONNECTOR_SERVICEREQUEST_H
#define TARVEX_ZELCONNECTOR_SERVICEREQUEST_H

#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// What every authenticated operation of the service clients shares: the
// configuration with its standard headers, the paging query and the bearer
// token of the merchant.
class ServiceRequest {
public:
    static const char* const JSON_MEDIA_TYPE;   // "application/json"
    static const char* const JSON_ACCEPT;       // "application/json, application/problem+json"
    static const char* const PROBLEM_ACCEPT;    // "application/problem+json"
    static const char* const OCTET_MEDIA_TYPE;  // "application/octet-stream"
    static const char* const OCTET_ACCEPT;      // "application/octet-stream, application/problem+json"

    // A new configuration (owned by the caller) with "Content-Type" when
    // `contentType` is not empty, "Accept" and "Authorization": "Bearer " +
    // token. Path segments taken from arguments must already be encoded.
    static http::request::RequestConfig* create(http::request::RequestMethod method, const std::string& path,
                                                bool requiresAuthentication, const std::string& body,
                                                const std::string& token, const std::string& accept,
                                                const std::string& contentType = "");

    // "offset=N&limit=M"; a negative value leaves its parameter out.
    static std::string pagedQuery(int offset, int limit);

    // The merchant's access token from the token manager of the call's
    // context, its exchanges under the call's deadline (CallContext::orCurrent
    // for a null `call`). Its failures pass unchanged.
    static std::string accessToken(const std::shared_ptr<CallContext>& call, const std::string& merchantId);

    // Runs `run(token)` with the merchant's access token. When the service
    // refuses that token (401) while the call's deadline has not passed, the
    // token is renewed (TokenManager::renewAccessToken) and `run` runs once
    // more with the new one; a second refusal, like any other failure,
    // passes unchanged. Token failures pass unchanged.
    template <typename Run>
    static auto authorized(const std::shared_ptr<CallContext>& call, const std::string& merchantId, Run&& run)
        -> decltype(run(std::string())) {
        const std::string token = accessToken(call, merchantId);
        try {
            return run(token);
        } catch (const std::runtime_error& e) {
            if (!tokenRefused(e) || !timeLeft(call)) throw;
        }
        return run(renewedToken(call, merchantId, token));
    }

    // True when `failure` is a service's 401 answer to a request that
    // carried the bearer token (a ServiceFailure).
    static bool tokenRefused(const std::runtime_error& failure);

    // The token folder of the call's application path ("" when none is bound).
    static std::string tokenFolder(const std::shared_ptr<CallContext>& call);

private:
    static bool timeLeft(const std::shared_ptr<CallContext>& call);
    static std::string renewedToken(const std::shared_ptr<CallContext>& call, const std::string& merchantId,
                                    const std::string& refusedToken);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
