/*
 * Declares a client for seven operations of the transactions service: create, read by id, list,
 * search, detailed search, list the search fields, and list the values of one field. Each
 * operation comes in three forms with the same arguments: one returning a RequestConfig pointer,
 * one returning an ApiResponse pointer, and one returning a std::string. The token is passed to
 * every method, not stored. The only state is apiClient_, set up by the constructor from the base
 * URL and, in the second form, the call the requests run under. The list and search operations
 * page their results through the offset and limit arguments, which go into the query string.
 */
#ifndef TARVEX_ZELCONNECTOR_TRANSACTIONSAPI_H
#define TARVEX_ZELCONNECTOR_TRANSACTIONSAPI_H

#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// Endpoints of the transactions service. Identifiers and search values taken
// from arguments are percent-encoded into the path and query.
class TransactionsApi {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit TransactionsApi(const std::string& base);
    // Requests run under `call`.
    TransactionsApi(const std::string& base, std::shared_ptr<CallContext> call);

    // POST /v1/transactions
    http::request::RequestConfig* createTransactionV1RequestConfig(const std::string& token,
                                                                   const std::string& xZELIdempotencyKey,
                                                                   const std::string& serializedMessage);
    // xZELIdempotencyKey follows the idempotency-key convention: resend a failed create with the
    // same key so the service can tell it is the same transaction, rather than generating a new
    // key for the retry.
    http::response::ApiResponse* createTransactionV1WithHttpInfo(const std::string& token,
                                                                 const std::string& xZELIdempotencyKey,
                                                                 const std::string& serializedMessage);
    // The string form of the create, for callers that need only the result text.
    std::string createTransactionV1(const std::string& token, const std::string& xZELIdempotencyKey,
                                    const std::string& serializedMessage);

    // GET /v1/transactions/{transactionId}
    http::request::RequestConfig* getTransactionByIdV1RequestConfig(const std::string& token,
                                                                    const std::string& transactionId);
    // transactionId is percent-encoded into the path, so "a/b" is sent as "a%2Fb" and cannot
    // address another resource.
    http::response::ApiResponse* getTransactionByIdV1WithHttpInfo(const std::string& token,
                                                                  const std::string& transactionId);
    std::string getTransactionByIdV1(const std::string& token, const std::string& transactionId);

    // GET /v1/transactions?offset&limit. Kept because the written design names
    // it: no exported function lists transactions unfiltered.
    http::request::RequestConfig* getTransactionsV1RequestConfig(const std::string& token, int offset, int limit);
    // Paging only, with no criteria: offset and limit are the sole query values.
    http::response::ApiResponse* getTransactionsV1WithHttpInfo(const std::string& token, int offset, int limit);
    std::string getTransactionsV1(const std::string& token, int offset, int limit);

    // POST /v1/transactions/search?offset&limit
    http::request::RequestConfig* searchTransactionsV1RequestConfig(const std::string& token,
                                                                    const std::string& serializedMessage, int offset,
                                                                    int limit);
    // The search criteria are the body (serializedMessage), while offset and limit page the result
    // through the query string.
    http::response::ApiResponse* searchTransactionsV1WithHttpInfo(const std::string& token,
                                                                  const std::string& serializedMessage, int offset,
                                                                  int limit);
    std::string searchTransactionsV1(const std::string& token, const std::string& serializedMessage, int offset,
                                     int limit);

    // POST /v1/transactions/search/details?offset&limit
    http::request::RequestConfig* searchTransactionsDetailsV1RequestConfig(const std::string& token,
                                                                           const std::string& serializedMessage,
                                                                           int offset, int limit);
    // Takes the same criteria and paging as the plain search; only the path differs, with
    // "/details" appended.
    http::response::ApiResponse* searchTransactionsDetailsV1WithHttpInfo(const std::string& token,
                                                                         const std::string& serializedMessage,
                                                                         int offset, int limit);
    std::string searchTransactionsDetailsV1(const std::string& token, const std::string& serializedMessage, int offset,
                                            int limit);

    // GET /v1/transactions/search/fields
    http::request::RequestConfig* getSearchFieldsV1RequestConfig(const std::string& token);
    // Needs only the token: the field list takes no criteria or paging.
    http::response::ApiResponse* getSearchFieldsV1WithHttpInfo(const std::string& token);
    std::string getSearchFieldsV1(const std::string& token);

    // GET /v1/transactions/search/fields/{fieldId}/values?value
    http::request::RequestConfig* getSearchFieldValuesV1RequestConfig(const std::string& token,
                                                                      const std::string& fieldId,
                                                                      const std::string& value);
    // fieldId is encoded into the path and value into the query, so a value like "a b&c" goes out
    // as "a%20b%26c" and its "&" cannot start a second parameter.
    http::response::ApiResponse* getSearchFieldValuesV1WithHttpInfo(const std::string& token,
                                                                    const std::string& fieldId,
                                                                    const std::string& value);
    // The string form; pass the field ids that the search-fields call reports as fieldId.
    std::string getSearchFieldValuesV1(const std::string& token, const std::string& fieldId, const std::string& value);

private:
    // The one client shared by every endpoint method; the base URL and call are fixed when the
    // constructor builds it.
    http::ApiClient apiClient_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
