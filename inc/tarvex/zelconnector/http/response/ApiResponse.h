#ifndef TARVEX_ZELCONNECTOR_HTTP_RESPONSE_APIRESPONSE_H
#define TARVEX_ZELCONNECTOR_HTTP_RESPONSE_APIRESPONSE_H

#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/http/response/HeaderBlock.h"
#include "tarvex/zelconnector/http/response/ResponseType.h"

#include <map>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace response {

// A typed result of an exchange. Its JSON form, the response envelope
// {"code":C,"statusCode":N[,"headers":{...}][, subclass members]}, is the
// message of every failure between the transport and the service facades.
class ApiResponse : public body::JsonBody {
public:
    using Headers = std::map<std::string, std::string>;

    // Takes ownership of `headers` (may be null).
    ApiResponse(ResponseType code, int statusCode, Headers* headers);
    // The header map parsed when it is first read.
    ApiResponse(ResponseType code, int statusCode, HeaderBlock headers);
    // Parses an envelope; text that is not JSON gives Success, status 0 and
    // no header map.
    explicit ApiResponse(const char* json);

    void initFromJson(tarvex::tools::JsonFile& json) override;
    void toJson(tarvex::tools::JsonFile& json) const override;
    virtual ResponseType code() const;

    int statusCode() const;
    const Headers* headers() const;
    // Hands the header map to the caller; the response keeps none.
    Headers* pickHeaders();

    // The envelope of a failure before or during the transfer:
    // {"code":5,"statusCode":statusCode,"headers":{"error":error}}, with
    // `error` escaped as JSON text.
    static std::string transportError(int statusCode, const std::string& error);

private:
    ResponseType code_;
    int statusCode_;
    HeaderBlock headers_;
};

}  // namespace response
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
