#ifndef TARVEX_ZELCONNECTOR_DIGITALRECEIPTFILETRANSFERAPI_H
#define TARVEX_ZELCONNECTOR_DIGITALRECEIPTFILETRANSFERAPI_H

#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// Receipt-file endpoints of the digital receipt service: octet-stream upload
// and download. Receipt ids and types are percent-encoded into the URL.
class DigitalReceiptFileTransferApi {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit DigitalReceiptFileTransferApi(const std::string& base);
    // Requests run under `call`.
    DigitalReceiptFileTransferApi(const std::string& base, std::shared_ptr<CallContext> call);

    // POST /v1/receipts/{receiptId}/upload?receiptType; the body is the path
    // of the file whose bytes the transport sends.
    http::request::RequestConfig* createReceiptArtifactV1RequestConfig(const std::string& token,
                                                                       const std::string& receiptId,
                                                                       const std::string& receiptType,
                                                                       const std::string& receiptFilePath);
    http::response::ApiResponse* createReceiptArtifactV1WithHttpInfo(const std::string& token,
                                                                     const std::string& receiptId,
                                                                     const std::string& receiptType,
                                                                     const std::string& receiptFilePath);
    std::string createReceiptArtifactV1(const std::string& token, const std::string& receiptId,
                                        const std::string& receiptType, const std::string& receiptFilePath);

    // GET /v1/receipts/{receiptId}/download?receiptType; the plain form
    // returns the path of the stored file in the application directory.
    http::request::RequestConfig* getReceiptFileByIdV1RequestConfig(const std::string& token,
                                                                    const std::string& receiptId,
                                                                    const std::string& receiptType);
    http::response::ApiResponse* getReceiptFileByIdV1WithHttpInfo(const std::string& token,
                                                                  const std::string& receiptId,
                                                                  const std::string& receiptType);
    std::string getReceiptFileByIdV1(const std::string& token, const std::string& receiptId,
                                     const std::string& receiptType);

private:
    http::ApiClient apiClient_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
