#ifndef TARVEX_ZELCONNECTOR_HTTP_BODY_BODY_H
#define TARVEX_ZELCONNECTOR_HTTP_BODY_BODY_H

#include <sstream>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

// Something that can be written to a text stream and read back from one.
class Body {
public:
    Body() = default;
    Body(const Body&) = default;
    Body(Body&&) = default;
    Body& operator=(const Body&) = default;
    Body& operator=(Body&&) = default;
    virtual ~Body() = default;

    virtual bool encode(std::ostringstream& out) const;
    virtual bool decode(std::istringstream& in);
    virtual std::string getContentType() const;

    // Parses `text` with decode; unparsable text leaves the object as it was.
    void initFromStdString(const std::string& text);
    void initFromString(const char* text);
    std::string toStdString() const;

protected:
    // What initFromStdString does with the text: decode from a stream made of
    // it, unless a body reads the text itself.
    virtual bool decodeText(const std::string& text);
};

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
