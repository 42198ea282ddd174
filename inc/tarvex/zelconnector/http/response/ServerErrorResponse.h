#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_SERVERERRORRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_SERVERERRORRESPONSE_H

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A 5xx result; envelope members "message" and "body",
// the body being the server's response text.
class ServerErrorResponse : public ApiResponse {
public:
    ServerErrorResponse(std::string message, std::string body, int statusCode, Headers* headers);

    void initFromJson(tarvex::tools::JsonFile& json) override;
    void toJson(tarvex::tools::JsonFile& json) const override;

    std::string message() const;
    std::string body() const;

private:
    std::string message_;
    std::string body_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
