#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_CLIENTERRORRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_CLIENTERRORRESPONSE_H

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A 4xx result (or a status outside 100 to 599); envelope members "message" and "body",
// the body being the server's response text.
class ClientErrorResponse : public ApiResponse {
public:
    ClientErrorResponse(std::string message, std::string body, int statusCode, Headers* headers);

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
