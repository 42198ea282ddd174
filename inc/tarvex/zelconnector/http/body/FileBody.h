#ifndef TARVEX_ZELCONNECTOR_HTTP_BODY_FILEBODY_H
#define TARVEX_ZELCONNECTOR_HTTP_BODY_FILEBODY_H

#include "tarvex/zelconnector/http/body/Body.h"

#include <fstream>
#include <map>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace body {

// A body backed by a file: either an existing file to send (upload form) or
// the target of a download named after the response's Content-Disposition.
class FileBody : public Body {
public:
    // Opens `path` for reading; throws std::runtime_error "Could not open file: <path>".
    explicit FileBody(std::string path);
    // Creates (or empties) the download target in `folder`; throws
    // std::runtime_error "Could not open file for writing: <path>".
    FileBody(std::string folder, const std::map<std::string, std::string>& headers);
    ~FileBody() override;

    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    // A new FileBody(path), owned by the caller.
    static FileBody* fromFile(std::string path);

    // The file name a download gets in `folder` for the given response headers.
    static std::string downloadPath(const std::string& folder, const std::map<std::string, std::string>& headers);

    const std::string contentType() const;
    bool encode(std::ostringstream& out) const override;
    // Replaces the file's content with the rest of the stream.
    bool decode(std::istringstream& in) override;
    long contentLength() const;
    bool isRepeatable() const;
    bool isStreaming() const;
    void writeTo(std::ostream& out);
    std::string getFilePath() const;

private:
    std::string filePath_;
    mutable std::ifstream fileStream_;
    std::ofstream fileOutStream_;
    long fileSize_ = 0;
};

}  // namespace body
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
