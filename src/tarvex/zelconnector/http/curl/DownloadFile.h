#ifndef TARVEX_ZELCONNECTOR_HTTP_DOWNLOADFILE_H
#define TARVEX_ZELCONNECTOR_HTTP_DOWNLOADFILE_H

#include <cstdio>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// The file a download is written to, at a name the library chose: created
// afresh for each transfer, readable and writable by its owner only. What was
// at that name before (the last download, a symbolic link) is removed, never
// followed, so a link cannot make the download land elsewhere.
class DownloadFile {
public:
    // The new file opened for writing, or null (errno tells why).
    static std::FILE* create(const std::string& path);
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
