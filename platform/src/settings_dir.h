// Internal helpers of the platform library.
#ifndef ZELPLATFORM_SETTINGS_DIR_H
#define ZELPLATFORM_SETTINGS_DIR_H

#include <cstddef>
#include <string>

namespace zelplatform {

// $ZEL_PLATFORM_DIR, else /etc/zelplatform, without a trailing "/".
std::string settingsDirectory();

// Reads a whole file of at most `limit` bytes; false when it cannot be read
// or is larger.
bool readSmallFile(const std::string& path, size_t limit, std::string& out);

}  // namespace zelplatform

#endif
