/*
 * Connects JSON bodies to the JSON document type. Encoding fills an empty document through toJson
 * and serializes it, and decoding parses text and hands the document to initFromJson. Both hooks
 * do nothing here. Static helpers read a document from a file, write one through AtomicFile, and
 * test whether text parses.
 */
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include "tarvex/zelconnector/logging/Logging.h"

#include <fstream>
#include <iterator>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

// Starts from an empty document, so only what toJson adds is written. On a serialize failure
// nothing reaches the stream.
bool JsonBody::encode(std::ostringstream& out) const {
    tarvex::tools::JsonFile document("");
    toJson(document);
    std::string text;
    bool ok = document.serialize(text, false);
    if (ok) {
        out << text;
    }
    return ok;
}

// Parses the whole buffer through str(), whatever its read position.
bool JsonBody::decode(std::istringstream& in) { return decodeText(in.str()); }

// initFromJson runs only after a successful parse, so a bad text leaves the body unchanged.
bool JsonBody::decodeText(const std::string& text) {
    tarvex::tools::JsonFile document("");
    if (!document.unserialize(text, false)) {
        return false;
    }
    initFromJson(document);
    return true;
}

std::string JsonBody::getContentType() const { return "application/json"; }

void JsonBody::initFromJson(tarvex::tools::JsonFile& /*json*/) {}

void JsonBody::toJson(tarvex::tools::JsonFile& /*json*/) const {}

bool JsonBody::loadFile(std::string path, tarvex::tools::JsonFile& json) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::loadFile unable to open file %s", path.c_str());
        return false;
    }
    std::string text;
    try {
        // Reads every byte in binary mode, so the text reaches the parser unaltered.
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // A path that opens but cannot be read (a folder, an I/O error) is
        // reported like one that does not open.
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::loadFile unable to open file %s", path.c_str());
        return false;
    }
    file.close();
    // An empty file counts as success and leaves `json` as it was.
    if (text.empty()) {
        ZEL_LOG(ZEL_LOG_WARN, "JsonBody::loadFile file is empty");
        return true;
    }
    return json.unserialize(text, false);
}

bool JsonBody::saveFile(std::string path, tarvex::tools::JsonFile& json, AtomicFile::Mode mode) {
    std::string text;
    if (!json.serialize(text, false)) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::saveFile unable to serialize json");
        return false;
    }
    // Failures inside AtomicFile::replace are logged as an open failure of the path.
    if (!AtomicFile::replace(path, text, mode)) {
        ZEL_LOG(ZEL_LOG_ERROR, "JsonBody::saveFile unable to open file %s", path.c_str());
        return false;
    }
    return true;
}

// Tests the text itself by trying to parse it; the parsed document is discarded.
bool JsonBody::isJsonContentType(const std::string& text) {
    tarvex::tools::JsonFile document("");
    return document.unserialize(text, false);
}

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
