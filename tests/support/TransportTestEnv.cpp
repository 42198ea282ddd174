#include "TransportTestEnv.h"

#include "TransportPki.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zeltest {

TransportTestEnv::TransportTestEnv() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zeltransport.XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = buffer.data();
    makeDirectories(platformDir() + "/profiles/VALTRUST");
    makeDirectories(platformDir() + "/trust");
    writeLinks("{}");
    ::setenv("ZEL_PLATFORM_DIR", platformDir().c_str(), 1);
    ::setenv("ZEL_LOG_FILE", path("log.txt").c_str(), 1);
    ::setenv("ZEL_LOG_LEVEL", "6", 1);
}

TransportTestEnv::~TransportTestEnv() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    ::unsetenv("ZEL_PLATFORM_DIR");
    ::unsetenv("ZEL_LOG_FILE");
    ::unsetenv("ZEL_LOG_LEVEL");
}

void TransportTestEnv::writeLinks(const std::string& json) const {
    TransportPki::writeFile(platformDir() + "/links.json", json);
}

void TransportTestEnv::installClientIdentity(const std::string& certificatePem, const std::string& keyPem) const {
    TransportPki::writeFile(platformDir() + "/profiles/VALTRUST/cert.pem", certificatePem);
    TransportPki::writeFile(platformDir() + "/profiles/VALTRUST/key.pem", keyPem);
}

void TransportTestEnv::installOperatorRoot(const std::string& certificatePem) const {
    TransportPki::writeFile(platformDir() + "/trust/operator-root.pem", certificatePem);
}

std::string TransportTestEnv::log() const { return readFile(path("log.txt")); }

std::vector<std::string> TransportTestEnv::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void TransportTestEnv::clearLog() const { ::unlink(path("log.txt").c_str()); }

std::string TransportTestEnv::readFile(const std::string& path) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void TransportTestEnv::makeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

}  // namespace zeltest
