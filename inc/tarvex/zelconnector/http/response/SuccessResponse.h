#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_SUCCESSRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_SUCCESSRESPONSE_H

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A 2xx result; "data" carries the response body.
class SuccessResponse : public ApiResponse {
public:
    SuccessResponse(std::string data, int statusCode, Headers* headers);
    SuccessResponse(std::string data, int statusCode, HeaderBlock headers);

    void initFromJson(tarvex::tools::JsonFile& json) override;
    void toJson(tarvex::tools::JsonFile& json) const override;

    std::string data() const;
    // The data of `response`, which must be a SuccessResponse; anything else
    // (null included) throws std::runtime_error.
    static std::string data(const ApiResponse* response);
    // The same for a response the caller hands over: it is deleted here, whatever it is.
    static std::string takeData(ApiResponse* response);

private:
    std::string data_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
