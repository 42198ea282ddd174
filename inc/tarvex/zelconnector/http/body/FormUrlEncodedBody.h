#ifndef TARVEX_ZELCONNECTOR_HTTP_BODY_FORMURLENCODEDBODY_H
#define TARVEX_ZELCONNECTOR_HTTP_BODY_FORMURLENCODEDBODY_H

#include "tarvex/zelconnector/http/body/Body.h"

#include <map>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

// An "application/x-www-form-urlencoded" form; fields are written in
// ascending byte-wise key order.
class FormUrlEncodedBody : public Body {
public:
    FormUrlEncodedBody() = default;
    explicit FormUrlEncodedBody(std::map<std::string, std::string> data);

    // "k=v" pairs joined by "&"; false (and nothing written) for an empty form.
    bool encode(std::ostringstream& out) const override;
    // Adds the fields of the stream's text to the form; false for empty text.
    bool decode(std::istringstream& in) override;
    std::string getContentType() const override;

    std::string urlEncode(const std::string& text) const;
    std::string urlDecode(const std::string& text);

    const std::map<std::string, std::string>& getData() const { return data_; }

private:
    std::map<std::string, std::string> data_;
};

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
