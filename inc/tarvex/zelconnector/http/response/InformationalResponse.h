/*
 * Carries a 1xx status as an ApiResponse whose envelope holds one member beyond code, statusCode
 * and headers, the status text, which the two JSON overrides map.
 */
#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_INFORMATIONALRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_INFORMATIONALRESPONSE_H

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A 1xx result; envelope member "statusText".
class InformationalResponse : public ApiResponse {
public:
    InformationalResponse(std::string statusText, int statusCode, Headers* headers);

    void initFromJson(tarvex::tools::JsonFile& json) override;
    void toJson(tarvex::tools::JsonFile& json) const override;

    std::string statusText() const;

private:
    // The reason text given with the 1xx status, returned by statusText().
    std::string statusText_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
