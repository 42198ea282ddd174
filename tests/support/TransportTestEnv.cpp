/*
 * Prepares a scratch platform directory and, for the object's lifetime, points the library at it
 * through environment variables. The other methods write the files the library reads there, or
 * read back the log the library writes.
 */
#include "TransportTestEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace zeltest {

// The directories are created first so that the writes below and any later install call find them.
// setenv's last argument replaces values that are already set.
TransportTestEnv::TransportTestEnv() {
    std::filesystem::create_directories(platformDir() + "/profiles/VALTRUST");
    std::filesystem::create_directories(platformDir() + "/trust");
    writeLinks("{}");
    ::setenv("ZEL_PLATFORM_DIR", platformDir().c_str(), 1);
    ::setenv("ZEL_LOG_FILE", path("log.txt").c_str(), 1);
    ::setenv("ZEL_LOG_LEVEL", "6", 1);
}

// Only the variables are undone here; the scratch member is destroyed after this body.
TransportTestEnv::~TransportTestEnv() {
    ::unsetenv("ZEL_PLATFORM_DIR");
    ::unsetenv("ZEL_LOG_FILE");
    ::unsetenv("ZEL_LOG_LEVEL");
}

void TransportTestEnv::writeLinks(const std::string& json) const { writeFile(platformDir() + "/links.json", json); }

void TransportTestEnv::installClientIdentity(const std::string& certificatePem, const std::string& keyPem) const {
    writeFile(platformDir() + "/profiles/VALTRUST/cert.pem", certificatePem);
    writeFile(platformDir() + "/profiles/VALTRUST/key.pem", keyPem);
}

void TransportTestEnv::installOperatorRoot(const std::string& certificatePem) const {
    writeFile(platformDir() + "/trust/operator-root.pem", certificatePem);
}

std::string TransportTestEnv::log() const { return readFile(path("log.txt")); }

// One entry per newline-separated line; an empty or missing log gives no entries.
std::vector<std::string> TransportTestEnv::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Deleting the file makes the next read show only what was logged after this call. The unlink
// result is not checked, so a missing log is no error.
void TransportTestEnv::clearLog() const { ::unlink(path("log.txt").c_str()); }

}  // namespace zeltest
