/*
 * Builds and sends the requests of the transactions endpoints, which all sit under one path root.
 * Each operation runs in three steps. A builder sets method, path, body, token, accept and media
 * types, then any query or header, and returns a config the caller owns. A WithHttpInfo step sends
 * that config through the api client, frees it and returns the raw response. A plain step hands
 * that response to SuccessResponse::takeData and returns the body text. Builders that add to the
 * config hold it in a unique_ptr until it is complete, so nothing leaks if a step throws.
 */
#include "tarvex/zelconnector/TransactionsApi.h"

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

// The root that every path below extends.
const char* const TRANSACTIONS_PATH = "/v1/transactions";

}  // namespace

// Delegates with a null call context.
TransactionsApi::TransactionsApi(const std::string& base) : TransactionsApi(base, nullptr) {}

TransactionsApi::TransactionsApi(const std::string& base, std::shared_ptr<CallContext> call)
    : apiClient_(base, std::move(call)) {}

// createTransactionV1

RequestConfig* TransactionsApi::createTransactionV1RequestConfig(const std::string& token,
                                                                 const std::string& xZELIdempotencyKey,
                                                                 const std::string& serializedMessage) {
    // Held in a unique_ptr while the header is added; released to the caller only once complete.
    std::unique_ptr<RequestConfig> config(ServiceRequest::create(RequestMethod::POST, TRANSACTIONS_PATH, true,
                                                                 serializedMessage, token, ServiceRequest::JSON_ACCEPT,
                                                                 ServiceRequest::JSON_MEDIA_TYPE));
    // The key is set exactly as given, also when it is empty.
    config->headers_["X-ZEL-Idempotency-Key"] = xZELIdempotencyKey;
    return config.release();
}

ApiResponse* TransactionsApi::createTransactionV1WithHttpInfo(const std::string& token,
                                                              const std::string& xZELIdempotencyKey,
                                                              const std::string& serializedMessage) {
    std::unique_ptr<RequestConfig> config(
        createTransactionV1RequestConfig(token, xZELIdempotencyKey, serializedMessage));
    // The config is freed when this returns; the response goes on to the caller.
    return apiClient_.request(config.get());
}

std::string TransactionsApi::createTransactionV1(const std::string& token, const std::string& xZELIdempotencyKey,
                                                 const std::string& serializedMessage) {
    // The raw response goes straight from the request to takeData, with no owner in between.
    return SuccessResponse::takeData(createTransactionV1WithHttpInfo(token, xZELIdempotencyKey, serializedMessage));
}

// getTransactionByIdV1

RequestConfig* TransactionsApi::getTransactionByIdV1RequestConfig(const std::string& token,
                                                                  const std::string& transactionId) {
    // A GET has an empty body and only an accept type; the transaction id is passed through
    // pathSegment before it becomes the last segment.
    return ServiceRequest::create(RequestMethod::GET,
                                  std::string(TRANSACTIONS_PATH) + "/" + UrlComponent::pathSegment(transactionId), true,
                                  "", token, ServiceRequest::JSON_ACCEPT);
}

ApiResponse* TransactionsApi::getTransactionByIdV1WithHttpInfo(const std::string& token,
                                                               const std::string& transactionId) {
    std::unique_ptr<RequestConfig> config(getTransactionByIdV1RequestConfig(token, transactionId));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::getTransactionByIdV1(const std::string& token, const std::string& transactionId) {
    return SuccessResponse::takeData(getTransactionByIdV1WithHttpInfo(token, transactionId));
}

// getTransactionsV1

RequestConfig* TransactionsApi::getTransactionsV1RequestConfig(const std::string& token, int offset, int limit) {
    std::unique_ptr<RequestConfig> config(
        ServiceRequest::create(RequestMethod::GET, TRANSACTIONS_PATH, true, "", token, ServiceRequest::JSON_ACCEPT));
    // The paging query of offset and limit replaces any query the builder set.
    config->query_ = ServiceRequest::pagedQuery(offset, limit);
    return config.release();
}

ApiResponse* TransactionsApi::getTransactionsV1WithHttpInfo(const std::string& token, int offset, int limit) {
    // The config is freed when this returns or throws.
    std::unique_ptr<RequestConfig> config(getTransactionsV1RequestConfig(token, offset, limit));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::getTransactionsV1(const std::string& token, int offset, int limit) {
    return SuccessResponse::takeData(getTransactionsV1WithHttpInfo(token, offset, limit));
}

// searchTransactionsV1

RequestConfig* TransactionsApi::searchTransactionsV1RequestConfig(const std::string& token,
                                                                  const std::string& serializedMessage, int offset,
                                                                  int limit) {
    // The search is a POST with the message as a JSON body, and paging goes in the query.
    std::unique_ptr<RequestConfig> config(
        ServiceRequest::create(RequestMethod::POST, std::string(TRANSACTIONS_PATH) + "/search", true, serializedMessage,
                               token, ServiceRequest::JSON_ACCEPT, ServiceRequest::JSON_MEDIA_TYPE));
    config->query_ = ServiceRequest::pagedQuery(offset, limit);
    return config.release();
}

ApiResponse* TransactionsApi::searchTransactionsV1WithHttpInfo(const std::string& token,
                                                               const std::string& serializedMessage, int offset,
                                                               int limit) {
    std::unique_ptr<RequestConfig> config(searchTransactionsV1RequestConfig(token, serializedMessage, offset, limit));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::searchTransactionsV1(const std::string& token, const std::string& serializedMessage,
                                                  int offset, int limit) {
    return SuccessResponse::takeData(searchTransactionsV1WithHttpInfo(token, serializedMessage, offset, limit));
}

// searchTransactionsDetailsV1

RequestConfig* TransactionsApi::searchTransactionsDetailsV1RequestConfig(const std::string& token,
                                                                         const std::string& serializedMessage,
                                                                         int offset, int limit) {
    // Same as the search, under "/search/details".
    std::unique_ptr<RequestConfig> config(
        ServiceRequest::create(RequestMethod::POST, std::string(TRANSACTIONS_PATH) + "/search/details", true,
                               serializedMessage, token, ServiceRequest::JSON_ACCEPT, ServiceRequest::JSON_MEDIA_TYPE));
    config->query_ = ServiceRequest::pagedQuery(offset, limit);
    return config.release();
}

ApiResponse* TransactionsApi::searchTransactionsDetailsV1WithHttpInfo(const std::string& token,
                                                                      const std::string& serializedMessage, int offset,
                                                                      int limit) {
    std::unique_ptr<RequestConfig> config(
        searchTransactionsDetailsV1RequestConfig(token, serializedMessage, offset, limit));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::searchTransactionsDetailsV1(const std::string& token, const std::string& serializedMessage,
                                                         int offset, int limit) {
    return SuccessResponse::takeData(searchTransactionsDetailsV1WithHttpInfo(token, serializedMessage, offset, limit));
}

// getSearchFieldsV1

RequestConfig* TransactionsApi::getSearchFieldsV1RequestConfig(const std::string& token) {
    // A GET of the search field list, with no query.
    return ServiceRequest::create(RequestMethod::GET, std::string(TRANSACTIONS_PATH) + "/search/fields", true, "",
                                  token, ServiceRequest::JSON_ACCEPT);
}

ApiResponse* TransactionsApi::getSearchFieldsV1WithHttpInfo(const std::string& token) {
    std::unique_ptr<RequestConfig> config(getSearchFieldsV1RequestConfig(token));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::getSearchFieldsV1(const std::string& token) {
    return SuccessResponse::takeData(getSearchFieldsV1WithHttpInfo(token));
}

// getSearchFieldValuesV1

RequestConfig* TransactionsApi::getSearchFieldValuesV1RequestConfig(const std::string& token,
                                                                    const std::string& fieldId,
                                                                    const std::string& value) {
    // The field id is passed through pathSegment and placed between "fields/" and "/values".
    std::unique_ptr<RequestConfig> config(ServiceRequest::create(
        RequestMethod::GET,
        std::string(TRANSACTIONS_PATH) + "/search/fields/" + UrlComponent::pathSegment(fieldId) + "/values", true, "",
        token, ServiceRequest::JSON_ACCEPT));
    // An empty value sends no query at all; otherwise the query is "value=" followed by the value
    // passed through queryValue.
    if (!value.empty()) {
        config->query_ = "value=" + UrlComponent::queryValue(value);
    }
    // Ownership of the finished config passes to the caller.
    return config.release();
}

ApiResponse* TransactionsApi::getSearchFieldValuesV1WithHttpInfo(const std::string& token, const std::string& fieldId,
                                                                 const std::string& value) {
    // The config is freed when the request returns or throws.
    std::unique_ptr<RequestConfig> config(getSearchFieldValuesV1RequestConfig(token, fieldId, value));
    return apiClient_.request(config.get());
}

std::string TransactionsApi::getSearchFieldValuesV1(const std::string& token, const std::string& fieldId,
                                                    const std::string& value) {
    return SuccessResponse::takeData(getSearchFieldValuesV1WithHttpInfo(token, fieldId, value));
}

}  // namespace zelconnector
}  // namespace tarvex
