#ifndef TARVEX_ZELCONNECTOR_DEVICEAPI_H
#define TARVEX_ZELCONNECTOR_DEVICEAPI_H

#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "tarvex/zelconnector/models/GetTokenResponse.h"
#include "tarvex/zelconnector/models/MerchantResourceListResponse.h"
#include "tarvex/zelconnector/models/RegisterDeviceResponse.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// The device-authentication service: registration, token refresh and the
// merchant directory. None of these requests carries a bearer token; the
// terminal is known by its TLS client identity and the merchant in the path.
// Every operation comes as a triple: the plain form decodes the reply, the
// ...WithHttpInfo form returns the response (owned by the caller), the
// ...RequestConfig form describes the request (owned by the caller).
// Failures pass through as the API client's std::runtime_error.
class DeviceApi {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit DeviceApi(const std::string& baseUrl);
    // Requests run under `call`.
    DeviceApi(const std::string& baseUrl, std::shared_ptr<CallContext> call);

    // A negative offset or limit leaves that parameter out of the query.
    models::MerchantResourceListResponse getMerchantsV1(int offset, int limit);
    http::response::ApiResponse* getMerchantsV1WithHttpInfo(int offset, int limit);
    http::request::RequestConfig* getMerchantsV1RequestConfig(int offset, int limit);

    models::RegisterDeviceResponse* createDeviceRegistrationV1(std::string merchantId);
    http::response::ApiResponse* createDeviceRegistrationV1WithHttpInfo(std::string merchantId);
    http::request::RequestConfig* createDeviceRegistrationV1RequestConfig(std::string merchantId);

    models::GetTokenResponse* createMerchantTokenV1(std::string merchantId, std::string clientId, std::string grantType,
                                                    std::string refreshToken, std::string scope);
    http::response::ApiResponse* createMerchantTokenV1WithHttpInfo(std::string merchantId, std::string clientId,
                                                                   std::string grantType, std::string refreshToken,
                                                                   std::string scope);
    http::request::RequestConfig* createMerchantTokenV1RequestConfig(std::string merchantId, std::string clientId,
                                                                     std::string grantType, std::string refreshToken,
                                                                     std::string scope);

private:
    http::ApiClient apiClient_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
