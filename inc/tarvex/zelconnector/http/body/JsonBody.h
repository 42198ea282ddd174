#ifndef TARVEX_ZELCONNECTOR_HTTP_BODY_JSONBODY_H
#define TARVEX_ZELCONNECTOR_HTTP_BODY_JSONBODY_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/http/body/Body.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

// Base of every record exchanged as JSON.
class JsonBody : public Body {
public:
    bool encode(std::ostringstream& out) const override;
    // Final: initFromStdString parses the text without the stream (decodeText).
    bool decode(std::istringstream& in) final;
    std::string getContentType() const override;

    virtual void initFromJson(tarvex::tools::JsonFile& json);
    virtual void toJson(tarvex::tools::JsonFile& json) const;

    static bool loadFile(std::string path, tarvex::tools::JsonFile& json);
    // Replaces the file atomically: a failed save leaves the old content.
    // A file created here is readable by its owner only; a replaced one keeps
    // its mode unless `mode` asks for owner-only. Symbolic links are not followed.
    static bool saveFile(std::string path, tarvex::tools::JsonFile& json,
                         AtomicFile::Mode mode = AtomicFile::Mode::KEEP);
    static bool isJsonContentType(const std::string& text);

protected:
    bool decodeText(const std::string& text) override;
};

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
