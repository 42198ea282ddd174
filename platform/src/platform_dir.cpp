#include "zelplatform/platform_dir.h"

#include "settings_dir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zelplatform {

namespace {
constexpr const char* DEFAULT_DIRECTORY = "/etc/zelplatform";
constexpr size_t OPERATOR_ROOT_LIMIT = 64 * 1024;
}  // namespace

std::string settingsDirectory() {
    const char* configured = std::getenv("ZEL_PLATFORM_DIR");
    std::string dir = (configured != nullptr && *configured != '\0') ? configured : DEFAULT_DIRECTORY;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

bool readSmallFile(const std::string& path, size_t limit, std::string& out) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::string text;
    char chunk[4096];
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(file.gcount()));
        if (text.size() > limit) {
            return false;
        }
    }
    if (file.bad()) {
        return false;
    }
    out.swap(text);
    return true;
}

}  // namespace zelplatform

namespace {

long copyOut(const std::string& text, char* buffer, size_t size) {
    if (buffer != nullptr && size > text.size()) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    } else if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
    return static_cast<long>(text.size());
}

}  // namespace

extern "C" long PLATFORM_GetDirectory(char* buffer, size_t size) {
    std::string dir = zelplatform::settingsDirectory();
    if (buffer == nullptr || size <= dir.size()) {
        return -1;
    }
    return copyOut(dir, buffer, size);
}

extern "C" long TRUST_GetOperatorRoot(char* buffer, size_t size) {
    std::string text;
    if (!zelplatform::readSmallFile(zelplatform::settingsDirectory() + "/trust/operator-root.pem",
                                    zelplatform::OPERATOR_ROOT_LIMIT, text)) {
        return -1;
    }
    return copyOut(text, buffer, size);
}
