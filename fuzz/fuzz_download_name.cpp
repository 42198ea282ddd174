// The name a download is stored under comes from the server's
// "Content-Disposition" header: it must always name a file directly inside
// the download folder.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/http/body/FileBody.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

using tarvex::zelconnector::http::body::FileBody;

ZEL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::string folder = "/var/app";
    const std::map<std::string, std::string> headers{{"Content-Disposition", value}};
    const std::string path = FileBody::downloadPath(folder, headers);

    // What open(2) sees: the text up to the first zero byte.
    const std::string seen(path.c_str());
    zelfuzz::check(seen.compare(0, folder.size() + 1, folder + "/") == 0, "the file is in the folder", value);
    const std::string name = seen.substr(folder.size() + 1);
    zelfuzz::check(name.find('/') == std::string::npos, "the name has no folder part", value + "\n=> " + seen);
    zelfuzz::check(name != "." && name != "..", "the name is not the folder or its parent", value + "\n=> " + seen);
    return 0;
}
