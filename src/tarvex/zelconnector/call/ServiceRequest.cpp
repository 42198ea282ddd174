/*
 * Helpers for building service requests and for getting access tokens on behalf of a call. create
 * fills a RequestConfig with Content-Type, Accept and Bearer headers, and pagedQuery builds offset
 * and limit parameters. The token helpers resolve a missing call to one on the current context.
 * They then go through that context's token manager, passing the call along. tokenRefused
 * recognises a 401 to a request that carried a bearer token, so the caller can ask renewedToken
 * for a new one.
 */
#include "tarvex/zelconnector/call/ServiceRequest.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/TokenManager.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <memory>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {

using http::request::RequestConfig;
using http::request::RequestMethod;
using http::response::ResponseType;

const char* const ServiceRequest::JSON_MEDIA_TYPE = "application/json";
const char* const ServiceRequest::JSON_ACCEPT = "application/json, application/problem+json";
const char* const ServiceRequest::PROBLEM_ACCEPT = "application/problem+json";
const char* const ServiceRequest::OCTET_MEDIA_TYPE = "application/octet-stream";
const char* const ServiceRequest::OCTET_ACCEPT = "application/octet-stream, application/problem+json";

RequestConfig* ServiceRequest::create(RequestMethod method, const std::string& path, bool requiresAuthentication,
                                      const std::string& body, const std::string& token, const std::string& accept,
                                      const std::string& contentType) {
    // The caller owns the returned pointer; the unique_ptr only guards it while the headers are
    // set.
    std::unique_ptr<RequestConfig> config(new RequestConfig(method, path, requiresAuthentication, body));
    // An empty content type leaves the header out, as for requests without a body.
    if (!contentType.empty()) {
        config->headers_["Content-Type"] = contentType;
    }
    config->headers_["Accept"] = accept;
    // The Authorization header is always set; an empty token gives just "Bearer ".
    config->headers_["Authorization"] = "Bearer " + token;
    return config.release();
}

// A negative value leaves its parameter out: (10, 20) gives "offset=10&limit=20", (0, -1) gives
// "offset=0", and (-1, -1) gives "".
std::string ServiceRequest::pagedQuery(int offset, int limit) {
    std::string query;
    if (offset >= 0) {
        query = "offset=" + std::to_string(offset);
    }
    if (limit >= 0) {
        if (!query.empty()) {
            query += "&";
        }
        query += "limit=" + std::to_string(limit);
    }
    return query;
}

namespace {

const P720Context& boundContext(const CallContext& call) {
    const P720Context* context = call.context();
    if (context == nullptr) {
        // An unbound call cannot reach a token manager, so it fails with a full error record.
        throw RecordFailure(
            exception::Exception("no context: the library was not bound to an application path", EC_EXCEPTION));
    }
    return *context;
}

}  // namespace

std::string ServiceRequest::accessToken(const std::shared_ptr<CallContext>& call, const std::string& merchantId) {
    const std::shared_ptr<CallContext> current = CallContext::orCurrent(call);
    // The resolved call is passed on, so fetching the token counts against the same deadline.
    return boundContext(*current).tokenManager.getAccessToken(merchantId, current);
}

bool ServiceRequest::tokenRefused(const std::runtime_error& failure) {
    const auto* service = dynamic_cast<const ServiceFailure*>(&failure);
    // Only a ServiceFailure qualifies; a 401 to a request sent without a bearer token is not a
    // refused token.
    return service != nullptr && service->sentBearerToken() && service->responseClass() == ResponseType::ClientError &&
           service->status() == 401;
}

std::string ServiceRequest::tokenFolder(const std::shared_ptr<CallContext>& call) {
    const P720Context* context = CallContext::orCurrent(call)->context();
    // With no bound context the folder is "", not a path.
    return context == nullptr ? std::string() : context->applicationPath + TokenStorage::PREFERENCES_FOLDER;
}

bool ServiceRequest::timeLeft(const std::shared_ptr<CallContext>& call) {
    // True only while strictly positive time remains; a deadline reached exactly counts as no time
    // left.
    return CallContext::orCurrent(call)->remaining().count() > 0;
}

std::string ServiceRequest::renewedToken(const std::shared_ptr<CallContext>& call, const std::string& merchantId,
                                         const std::string& refusedToken) {
    ZEL_LOG(ZEL_LOG_WARN, "The service refused the access token of merchant %s: renewing it", merchantId.c_str());
    const std::shared_ptr<CallContext> current = CallContext::orCurrent(call);
    // The refused token is passed along with the merchant, so the token manager can tell which
    // token the service turned down.
    return boundContext(*current).tokenManager.renewAccessToken(merchantId, refusedToken, current);
}

}  // namespace zelconnector
}  // namespace tarvex
