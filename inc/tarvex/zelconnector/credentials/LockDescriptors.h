#ifndef TARVEX_ZELCONNECTOR_LOCKDESCRIPTORS_H
#define TARVEX_ZELCONNECTOR_LOCKDESCRIPTORS_H

#include <sys/types.h>

#include <string>

namespace tarvex {
namespace zelconnector {

// The descriptors of the token file locks open in this process. A child made
// by fork() would inherit them, and with them the locks of threads that do not
// exist in it (an open file description lock lives as long as any descriptor
// of it): the child closes them at once, before fork() returns in it.
class LockDescriptors {
public:
    // OwnedPath::open of a lock file, registered; -1 with errno on failure.
    static int open(const std::string& path, int flags, mode_t mode);
    // Closes a descriptor open() returned.
    static void close(int fd);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
