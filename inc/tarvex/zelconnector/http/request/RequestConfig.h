#ifndef TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUESTCONFIG_H
#define TARVEX_ZELCONNECTOR_HTTP_REQUEST_REQUESTCONFIG_H

#include "tarvex/zelconnector/http/request/RequestMethod.h"

#include <map>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

// An API operation's description of an exchange, relative to the service's
// base URL. The API operation fills `headers_` and `query_` after construction
// and the API client reads the fields directly.
class RequestConfig {
public:
    RequestConfig(RequestMethod method, std::string path, bool requiresAuthentication, std::string body);
    virtual ~RequestConfig() = default;

    RequestMethod method_;
    std::string path_;                            // starts with "/"
    std::map<std::string, std::string> headers_;  // including "Authorization" where needed
    std::map<std::string, std::string> params_;   // unused
    std::string query_;                           // without the leading "?"
    bool requiresAuthentication_;
    std::string body_;
};

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
