#ifndef TARVEX_ZELCONNECTOR_SERVICECONFIGURATIONAPI_H
#define TARVEX_ZELCONNECTOR_SERVICECONFIGURATIONAPI_H

#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/http/request/RequestConfig.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// Endpoints of the service-configuration service.
class ServiceConfigurationApi {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit ServiceConfigurationApi(const std::string& base);
    // Requests run under `call`.
    ServiceConfigurationApi(const std::string& base, std::shared_ptr<CallContext> call);

    // POST /v1/service-configurations/devices/me/parameter-sets/computed
    http::request::RequestConfig* getServiceConfigurationV1RequestConfig(const std::string& token,
                                                                         const std::string& serializedMessage);
    http::response::ApiResponse* getServiceConfigurationV1WithHttpInfo(const std::string& token,
                                                                       const std::string& serializedMessage);
    std::string getServiceConfigurationV1(const std::string& token, const std::string& serializedMessage);

private:
    http::ApiClient apiClient_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
