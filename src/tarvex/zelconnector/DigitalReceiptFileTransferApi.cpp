/*
 * Builds and sends the requests that move a receipt's file to and from the service, by receipt id
 * and receipt type. Each operation has three layers that call one another in turn: a RequestConfig
 * builder, a WithHttpInfo method that sends that config through apiClient_ and returns the raw
 * ApiResponse, and a plain method that returns the response data as text. Both builders share
 * fileConfig, so the path and query have one shape for upload and download.
 */
#include "tarvex/zelconnector/DigitalReceiptFileTransferApi.h"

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

// Returns a new config that the caller owns. For receiptId "abc", action "/upload" and receiptType
// "T", the path is "/v1/receipts/abc/upload" and the query is "receiptType=T"; the id and type are
// encoded first, so a slash or '&' in them cannot change the path or add a query field.
RequestConfig* fileConfig(RequestMethod method, const std::string& receiptId, const char* action,
                          const std::string& receiptType, const std::string& body, const std::string& token,
                          const char* accept, const char* contentType) {
    // The unique_ptr frees the config if building the query throws; ownership passes to the caller
    // only on release.
    std::unique_ptr<RequestConfig> config(
        ServiceRequest::create(method, "/v1/receipts/" + UrlComponent::pathSegment(receiptId) + action, false, body,
                               token, accept, contentType));
    // Assigned after create, so it replaces any query the config already had.
    config->query_ = "receiptType=" + UrlComponent::queryValue(receiptType);
    return config.release();
}

}  // namespace

// Delegates with no CallContext.
DigitalReceiptFileTransferApi::DigitalReceiptFileTransferApi(const std::string& base)
    : DigitalReceiptFileTransferApi(base, nullptr) {}

DigitalReceiptFileTransferApi::DigitalReceiptFileTransferApi(const std::string& base, std::shared_ptr<CallContext> call)
    : apiClient_(base, std::move(call)) {}

// createReceiptArtifactV1

RequestConfig* DigitalReceiptFileTransferApi::createReceiptArtifactV1RequestConfig(const std::string& token,
                                                                                   const std::string& receiptId,
                                                                                   const std::string& receiptType,
                                                                                   const std::string& receiptFilePath) {
    // The file path is handed over as the request body argument, sent with an octet-stream content
    // type and a JSON Accept header.
    return fileConfig(RequestMethod::POST, receiptId, "/upload", receiptType, receiptFilePath, token,
                      ServiceRequest::JSON_ACCEPT, ServiceRequest::OCTET_MEDIA_TYPE);
}

ApiResponse* DigitalReceiptFileTransferApi::createReceiptArtifactV1WithHttpInfo(const std::string& token,
                                                                                const std::string& receiptId,
                                                                                const std::string& receiptType,
                                                                                const std::string& receiptFilePath) {
    // Held in a unique_ptr so the config is freed whether the request returns or throws.
    std::unique_ptr<RequestConfig> config(
        createReceiptArtifactV1RequestConfig(token, receiptId, receiptType, receiptFilePath));
    // The caller owns the returned response.
    return apiClient_.request(config.get());
}

std::string DigitalReceiptFileTransferApi::createReceiptArtifactV1(const std::string& token,
                                                                   const std::string& receiptId,
                                                                   const std::string& receiptType,
                                                                   const std::string& receiptFilePath) {
    // Freed on return or throw, after its data has been copied into the returned string.
    std::unique_ptr<ApiResponse> response(
        createReceiptArtifactV1WithHttpInfo(token, receiptId, receiptType, receiptFilePath));
    return SuccessResponse::data(response.get());
}

// getReceiptFileByIdV1

RequestConfig* DigitalReceiptFileTransferApi::getReceiptFileByIdV1RequestConfig(const std::string& token,
                                                                                const std::string& receiptId,
                                                                                const std::string& receiptType) {
    // A download sends an empty body and no content type, and asks for an octet stream.
    return fileConfig(RequestMethod::GET, receiptId, "/download", receiptType, "", token, ServiceRequest::OCTET_ACCEPT,
                      "");
}

ApiResponse* DigitalReceiptFileTransferApi::getReceiptFileByIdV1WithHttpInfo(const std::string& token,
                                                                             const std::string& receiptId,
                                                                             const std::string& receiptType) {
    // The config is freed whether the request returns or throws; the caller owns the returned
    // response.
    std::unique_ptr<RequestConfig> config(getReceiptFileByIdV1RequestConfig(token, receiptId, receiptType));
    return apiClient_.request(config.get());
}

std::string DigitalReceiptFileTransferApi::getReceiptFileByIdV1(const std::string& token, const std::string& receiptId,
                                                                const std::string& receiptType) {
    // The file stays where the transport wrote it, under the library's own
    // name: a name offered by the service (Content-Disposition) could name
    // any file of the application path, the parameters file included.
    std::unique_ptr<ApiResponse> response(getReceiptFileByIdV1WithHttpInfo(token, receiptId, receiptType));
    // The returned text is a copy, so it stays valid after the response is freed.
    return SuccessResponse::data(response.get());
}

}  // namespace zelconnector
}  // namespace tarvex
