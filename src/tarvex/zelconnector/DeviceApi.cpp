/*
 * Builds and sends the P720 merchant and device requests. Each operation has three layers. A
 * RequestConfig builder sets the method, path, headers and a query or form body. A WithHttpInfo
 * method sends that config through apiClient_ and returns the raw ApiResponse. The top method
 * decodes the success body into a model through decodeInto. The config is freed once it has been
 * sent, and decodeInto takes over the response, so anyone calling a WithHttpInfo method directly
 * must release its result.
 */
#include "tarvex/zelconnector/DeviceApi.h"

#include "tarvex/zelconnector/http/body/FormUrlEncodedBody.h"
#include "tarvex/zelconnector/http/body/FormUrlEncodedBodyBuilder.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"
#include "tarvex/zelconnector/http/url/UrlComponent.h"

#include <memory>

#include <utility>

namespace tarvex {
namespace zelconnector {

using http::ApiClient;
using http::request::RequestConfig;
using http::request::RequestMethod;
using http::response::ApiResponse;
using http::response::SuccessResponse;

namespace {

const char* const MERCHANTS_PATH = "/v1/p720/merchants";

// A merchant identifier is a UUID and passes unchanged; anything else stays one segment.
std::string merchantPath(const std::string& merchantId, const char* operation) {
    // The path is MERCHANTS_PATH, a slash, the encoded merchant id, then the operation, which must
    // begin with '/' to form a separate segment.
    return std::string(MERCHANTS_PATH) + "/" + http::UrlComponent::pathSegment(merchantId) + operation;
}

// A negative value means the parameter is left out: (0, 20) gives "offset=0&limit=20", (-1, 20)
// gives "limit=20", and (-1, -1) gives an empty query.
std::string pagingQuery(int offset, int limit) {
    std::string query;
    if (offset >= 0) query = "offset=" + std::to_string(offset);
    if (limit >= 0) {
        if (!query.empty()) query += "&";
        query += "limit=" + std::to_string(limit);
    }
    return query;
}

// Decodes the body of a success response into `record`; the response is
// released here. A body that does not match leaves the record's defaults.
template <typename Record>
void decodeInto(ApiResponse* response, Record& record) {
    // Ownership is taken first, so the response is freed even if decoding throws.
    std::unique_ptr<ApiResponse> owned(response);
    record.initFromStdString(SuccessResponse::data(owned.get()));
}

}  // namespace

DeviceApi::DeviceApi(const std::string& baseUrl) : DeviceApi(baseUrl, nullptr) {}

DeviceApi::DeviceApi(const std::string& baseUrl, std::shared_ptr<CallContext> call)
    : apiClient_(baseUrl, std::move(call)) {}

models::MerchantResourceListResponse DeviceApi::getMerchantsV1(int offset, int limit) {
    models::MerchantResourceListResponse result;
    decodeInto(getMerchantsV1WithHttpInfo(offset, limit), result);
    return result;
}

ApiResponse* DeviceApi::getMerchantsV1WithHttpInfo(int offset, int limit) {
    std::unique_ptr<RequestConfig> config(getMerchantsV1RequestConfig(offset, limit));
    return apiClient_.request(config.get());
}

RequestConfig* DeviceApi::getMerchantsV1RequestConfig(int offset, int limit) {
    // This GET carries an empty body; only the Accept header and the paging query are added.
    auto config = std::make_unique<RequestConfig>(RequestMethod::GET, MERCHANTS_PATH, false, "");
    config->headers_[ApiClient::Accept] = ApiClient::JsonBodyType;
    config->query_ = pagingQuery(offset, limit);
    // release hands the config to the caller, and the WithHttpInfo methods wrap it in a unique_ptr
    // again.
    return config.release();
}

// Returns a heap object owned by the caller; the unique_ptr only guards it while decoding, in case
// decoding throws.
models::RegisterDeviceResponse* DeviceApi::createDeviceRegistrationV1(std::string merchantId) {
    auto result = std::make_unique<models::RegisterDeviceResponse>();
    decodeInto(createDeviceRegistrationV1WithHttpInfo(merchantId), *result);
    return result.release();
}

ApiResponse* DeviceApi::createDeviceRegistrationV1WithHttpInfo(std::string merchantId) {
    std::unique_ptr<RequestConfig> config(createDeviceRegistrationV1RequestConfig(merchantId));
    return apiClient_.request(config.get());
}

RequestConfig* DeviceApi::createDeviceRegistrationV1RequestConfig(std::string merchantId) {
    auto config = std::make_unique<RequestConfig>(RequestMethod::POST, merchantPath(merchantId, "/device-registration"),
                                                  false, "");
    config->headers_[ApiClient::Accept] = ApiClient::JsonBodyType;
    return config.release();
}

models::GetTokenResponse* DeviceApi::createMerchantTokenV1(std::string merchantId, std::string clientId,
                                                           std::string grantType, std::string refreshToken,
                                                           std::string scope) {
    auto result = std::make_unique<models::GetTokenResponse>();
    decodeInto(createMerchantTokenV1WithHttpInfo(merchantId, clientId, grantType, refreshToken, scope), *result);
    return result.release();
}

ApiResponse* DeviceApi::createMerchantTokenV1WithHttpInfo(std::string merchantId, std::string clientId,
                                                          std::string grantType, std::string refreshToken,
                                                          std::string scope) {
    std::unique_ptr<RequestConfig> config(
        createMerchantTokenV1RequestConfig(merchantId, clientId, grantType, refreshToken, scope));
    return apiClient_.request(config.get());
}

RequestConfig* DeviceApi::createMerchantTokenV1RequestConfig(std::string merchantId, std::string clientId,
                                                             std::string grantType, std::string refreshToken,
                                                             std::string scope) {
    // The form fields are encoded in this order, and the form object is freed when the function
    // returns, after its text has been passed to the config.
    std::unique_ptr<http::body::FormUrlEncodedBody> form(http::body::FormUrlEncodedBodyBuilder()
                                                             .add("client_id", clientId)
                                                             .add("grant_type", grantType)
                                                             .add("refresh_token", refreshToken)
                                                             .add("scope", scope)
                                                             .build());
    auto config = std::make_unique<RequestConfig>(RequestMethod::POST, merchantPath(merchantId, "/token"), false,
                                                  form->toStdString());
    // The body is form-encoded, while the answer is asked for as JSON.
    config->headers_[ApiClient::ContentType] = ApiClient::FormUrlEncMediaType;
    config->headers_[ApiClient::Accept] = ApiClient::JsonBodyType;
    return config.release();
}

}  // namespace zelconnector
}  // namespace tarvex
