/*
 * Declares a client for five receipt operations of the digital receipt service: create, read by
 * id, read a download link, search and share. Each operation comes in three forms that take the
 * same arguments: one returning a RequestConfig pointer, one returning an ApiResponse pointer, and
 * one returning a plain std::string (void for share). Every form takes the token as its first
 * argument, so the object holds no credentials itself. Its only state is apiClient_, which the
 * constructor builds from the base URL and, in the second constructor, the call the requests run
 * under.
 */
#ifndef TARVEX_ZELCONNECTOR_DIGITALRECEIPTHUBAPI_H
#define TARVEX_ZELCONNECTOR_DIGITALRECEIPTHUBAPI_H

#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// Receipt-record endpoints of the digital receipt service. Receipt ids taken
// from arguments are percent-encoded into the path.
class DigitalReceiptHubApi {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit DigitalReceiptHubApi(const std::string& base);
    // Requests run under `call`.
    DigitalReceiptHubApi(const std::string& base, std::shared_ptr<CallContext> call);

    // POST /v1/receipts
    http::request::RequestConfig* createReceiptV1RequestConfig(const std::string& token,
                                                               const std::string& serializedMessage);
    // The ApiResponse form of POST /v1/receipts, for callers that need the response object and not
    // just the string the next method gives.
    http::response::ApiResponse* createReceiptV1WithHttpInfo(const std::string& token,
                                                             const std::string& serializedMessage);
    std::string createReceiptV1(const std::string& token, const std::string& serializedMessage);

    // GET /v1/receipts/{receiptId}; "If-None-Match" only when not empty
    http::request::RequestConfig* getReceiptByIdV1RequestConfig(const std::string& token, const std::string& receiptId,
                                                                const std::string& ifNoneMatch);
    // Put the ETag of a copy already held into ifNoneMatch so the service can answer that nothing
    // changed; pass "" to fetch the receipt unconditionally.
    http::response::ApiResponse* getReceiptByIdV1WithHttpInfo(const std::string& token, const std::string& receiptId,
                                                              const std::string& ifNoneMatch);
    std::string getReceiptByIdV1(const std::string& token, const std::string& receiptId,
                                 const std::string& ifNoneMatch);

    // GET /v1/receipts/{receiptId}/download-link
    http::request::RequestConfig* getReceiptDownloadLinkV1RequestConfig(const std::string& token,
                                                                        const std::string& receiptId);
    // receiptId is percent-encoded into the path, so an id such as "a/b" stays one segment
    // ("a%2Fb") instead of adding a path level.
    http::response::ApiResponse* getReceiptDownloadLinkV1WithHttpInfo(const std::string& token,
                                                                      const std::string& receiptId);
    std::string getReceiptDownloadLinkV1(const std::string& token, const std::string& receiptId);

    // POST /v1/receipts/search?offset&limit
    http::request::RequestConfig* searchReceiptsV1RequestConfig(const std::string& token,
                                                                const std::string& receiptResourceSearch, int offset,
                                                                int limit);
    // offset and limit go into the query string, and the search criteria travel in
    // receiptResourceSearch as the body.
    http::response::ApiResponse* searchReceiptsV1WithHttpInfo(const std::string& token,
                                                              const std::string& receiptResourceSearch, int offset,
                                                              int limit);
    std::string searchReceiptsV1(const std::string& token, const std::string& receiptResourceSearch, int offset,
                                 int limit);

    // POST /v1/receipts/{receiptId}/share; the answer is not read
    http::request::RequestConfig* createShareReceiptActionV1RequestConfig(const std::string& token,
                                                                          const std::string& receiptId,
                                                                          const std::string& serializedMessage);
    // Share has no string-returning form, so this is the only form that lets a caller look at what
    // the service sent back.
    http::response::ApiResponse* createShareReceiptActionV1WithHttpInfo(const std::string& token,
                                                                        const std::string& receiptId,
                                                                        const std::string& serializedMessage);
    // Returns nothing: a caller that needs any part of the reply must use the ApiResponse form
    // above.
    void createShareReceiptActionV1(const std::string& token, const std::string& receiptId,
                                    const std::string& serializedMessage);

private:
    // Built once by the constructor from the base URL (and call), then shared by every endpoint
    // method of the instance.
    http::ApiClient apiClient_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
