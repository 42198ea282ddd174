#ifndef TARVEX_ZELCONNECTOR_HTTP_BODY_FORMURLENCODEDBODYBUILDER_H
#define TARVEX_ZELCONNECTOR_HTTP_BODY_FORMURLENCODEDBODYBUILDER_H

#include "tarvex/zelconnector/http/body/FormUrlEncodedBody.h"

#include <map>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

class FormUrlEncodedBodyBuilder {
public:
    // Sets field `key`; a repeated key keeps the last value.
    FormUrlEncodedBodyBuilder& add(std::string key, std::string value);
    // A new body with a copy of the fields, owned by the caller.
    FormUrlEncodedBody* build() const;

private:
    std::map<std::string, std::string> data_;
};

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
