/*
 * Builds and sends the receipt service's requests: create, fetch by id, fetch a download link,
 * search, and share. Each operation follows the same chain: a RequestConfig builder returns a new
 * config, a WithHttpInfo method sends it through apiClient_ and returns the raw ApiResponse, and a
 * plain method turns that response into text, or discards it for share. Every path that names one
 * receipt is built by receiptPath, so the receipt id is always encoded as a single path segment.
 */
#include "tarvex/zelconnector/DigitalReceiptHubApi.h"

#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"
#include "tarvex/zelconnector/http/url/UrlComponent.h"

#include <memory>

#include <utility>

namespace tarvex {
namespace zelconnector {

using http::UrlComponent;
using http::request::RequestConfig;
using http::request::RequestMethod;
using http::response::ApiResponse;
using http::response::SuccessResponse;

namespace {

// For receiptId "r1" and suffix "/share" this gives "/v1/receipts/r1/share"; with the default
// suffix it gives "/v1/receipts/r1". Because the id is encoded, a '/' or '?' inside it cannot
// reach another path or begin a query.
std::string receiptPath(const std::string& receiptId, const char* suffix = "") {
    return "/v1/receipts/" + UrlComponent::pathSegment(receiptId) + suffix;
}

}  // namespace

// Delegates with no CallContext.
DigitalReceiptHubApi::DigitalReceiptHubApi(const std::string& base) : DigitalReceiptHubApi(base, nullptr) {}

DigitalReceiptHubApi::DigitalReceiptHubApi(const std::string& base, std::shared_ptr<CallContext> call)
    : apiClient_(base, std::move(call)) {}

// createReceiptV1

RequestConfig* DigitalReceiptHubApi::createReceiptV1RequestConfig(const std::string& token,
                                                                  const std::string& serializedMessage) {
    // Creating a receipt posts the caller's serialized JSON to the fixed collection path; this
    // method never builds or checks that message.
    return ServiceRequest::create(RequestMethod::POST, "/v1/receipts", false, serializedMessage, token,
                                  ServiceRequest::JSON_ACCEPT, ServiceRequest::JSON_MEDIA_TYPE);
}

ApiResponse* DigitalReceiptHubApi::createReceiptV1WithHttpInfo(const std::string& token,
                                                               const std::string& serializedMessage) {
    // The config is freed whether the request returns or throws.
    std::unique_ptr<RequestConfig> config(createReceiptV1RequestConfig(token, serializedMessage));
    return apiClient_.request(config.get());
}

std::string DigitalReceiptHubApi::createReceiptV1(const std::string& token, const std::string& serializedMessage) {
    // The response pointer is passed straight to takeData without being held here first.
    return SuccessResponse::takeData(createReceiptV1WithHttpInfo(token, serializedMessage));
}

// getReceiptByIdV1

RequestConfig* DigitalReceiptHubApi::getReceiptByIdV1RequestConfig(const std::string& token,
                                                                   const std::string& receiptId,
                                                                   const std::string& ifNoneMatch) {
    // The unique_ptr frees the config if setting the header throws; the caller takes ownership
    // only on release.
    std::unique_ptr<RequestConfig> config(ServiceRequest::create(RequestMethod::GET, receiptPath(receiptId), false, "",
                                                                 token, ServiceRequest::JSON_ACCEPT));
    // An empty tag sends no If-None-Match header, so the request asks for the receipt
    // unconditionally.
    if (!ifNoneMatch.empty()) {
        // Assigning through the map replaces any If-None-Match value the config already held.
        config->headers_["If-None-Match"] = ifNoneMatch;
    }
    return config.release();
}

ApiResponse* DigitalReceiptHubApi::getReceiptByIdV1WithHttpInfo(const std::string& token, const std::string& receiptId,
                                                                const std::string& ifNoneMatch) {
    // The config is freed whether the request returns or throws; the caller owns the returned
    // response.
    std::unique_ptr<RequestConfig> config(getReceiptByIdV1RequestConfig(token, receiptId, ifNoneMatch));
    return apiClient_.request(config.get());
}

std::string DigitalReceiptHubApi::getReceiptByIdV1(const std::string& token, const std::string& receiptId,
                                                   const std::string& ifNoneMatch) {
    return SuccessResponse::takeData(getReceiptByIdV1WithHttpInfo(token, receiptId, ifNoneMatch));
}

// getReceiptDownloadLinkV1

RequestConfig* DigitalReceiptHubApi::getReceiptDownloadLinkV1RequestConfig(const std::string& token,
                                                                           const std::string& receiptId) {
    // The link is fetched with a GET on the receipt's "/download-link" path and sends no body.
    return ServiceRequest::create(RequestMethod::GET, receiptPath(receiptId, "/download-link"), false, "", token,
                                  ServiceRequest::JSON_ACCEPT);
}

ApiResponse* DigitalReceiptHubApi::getReceiptDownloadLinkV1WithHttpInfo(const std::string& token,
                                                                        const std::string& receiptId) {
    // The config is freed whether the request returns or throws.
    std::unique_ptr<RequestConfig> config(getReceiptDownloadLinkV1RequestConfig(token, receiptId));
    return apiClient_.request(config.get());
}

std::string DigitalReceiptHubApi::getReceiptDownloadLinkV1(const std::string& token, const std::string& receiptId) {
    return SuccessResponse::takeData(getReceiptDownloadLinkV1WithHttpInfo(token, receiptId));
}

// searchReceiptsV1

RequestConfig* DigitalReceiptHubApi::searchReceiptsV1RequestConfig(const std::string& token,
                                                                   const std::string& receiptResourceSearch, int offset,
                                                                   int limit) {
    // The search criteria are sent as the JSON body, and paging is sent in the query string.
    std::unique_ptr<RequestConfig> config(
        ServiceRequest::create(RequestMethod::POST, "/v1/receipts/search", false, receiptResourceSearch, token,
                               ServiceRequest::JSON_ACCEPT, ServiceRequest::JSON_MEDIA_TYPE));
    // offset and limit are passed on unchecked; pagedQuery alone decides their format, and this
    // replaces any query that create set.
    config->query_ = ServiceRequest::pagedQuery(offset, limit);
    return config.release();
}

ApiResponse* DigitalReceiptHubApi::searchReceiptsV1WithHttpInfo(const std::string& token,
                                                                const std::string& receiptResourceSearch, int offset,
                                                                int limit) {
    // The config is freed whether the request returns or throws; the caller owns the returned
    // response.
    std::unique_ptr<RequestConfig> config(searchReceiptsV1RequestConfig(token, receiptResourceSearch, offset, limit));
    return apiClient_.request(config.get());
}

std::string DigitalReceiptHubApi::searchReceiptsV1(const std::string& token, const std::string& receiptResourceSearch,
                                                   int offset, int limit) {
    return SuccessResponse::takeData(searchReceiptsV1WithHttpInfo(token, receiptResourceSearch, offset, limit));
}

// createShareReceiptActionV1

RequestConfig* DigitalReceiptHubApi::createShareReceiptActionV1RequestConfig(const std::string& token,
                                                                             const std::string& receiptId,
                                                                             const std::string& serializedMessage) {
    // Sharing sends the message as JSON but asks for a problem-type reply, since the plain method
    // reads no data.
    return ServiceRequest::create(RequestMethod::POST, receiptPath(receiptId, "/share"), false, serializedMessage,
                                  token, ServiceRequest::PROBLEM_ACCEPT, ServiceRequest::JSON_MEDIA_TYPE);
}

ApiResponse* DigitalReceiptHubApi::createShareReceiptActionV1WithHttpInfo(const std::string& token,
                                                                          const std::string& receiptId,
                                                                          const std::string& serializedMessage) {
    // The config is freed whether the request returns or throws.
    std::unique_ptr<RequestConfig> config(createShareReceiptActionV1RequestConfig(token, receiptId, serializedMessage));
    return apiClient_.request(config.get());
}

void DigitalReceiptHubApi::createShareReceiptActionV1(const std::string& token, const std::string& receiptId,
                                                      const std::string& serializedMessage) {
    // The response is held only so that it is freed; nothing is read from it, and the method
    // returns once the request comes back without throwing.
    std::unique_ptr<ApiResponse> response(createShareReceiptActionV1WithHttpInfo(token, receiptId, serializedMessage));
}

}  // namespace zelconnector
}  // namespace tarvex
