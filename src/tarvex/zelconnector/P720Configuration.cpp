#include "tarvex/zelconnector/P720Configuration.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/P720ConfigurationParameters.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvex {
namespace zelconnector {

using http::body::JsonBody;
using tarvex::tools::JsonFile;

namespace {

const char* const CONNECT_TO_KEY = "connectTo";

// The directory and file are created with owner-only modes given directly to
// mkdir and open: the process-wide umask is never changed, since the host
// application may be creating files on other threads.
const mode_t DIRECTORY_MODE = 0700;
const mode_t FILE_MODE = 0600;

void createDirectory(const std::string& path) {
    const int result = ::mkdir(path.c_str(), DIRECTORY_MODE);
    if (result == 0) return;
    if (errno == EEXIST) {
        ZEL_LOG(ZEL_LOG_TRACE, "P720Configuration mkdir %s already exists", path.c_str());
    } else {
        ZEL_LOG(ZEL_LOG_ERROR, "P720Configuration mkdir %s failed: %d", path.c_str(), result);
    }
}

void createFile(const std::string& file) {
    // A symbolic link in the file's place is not followed: its target never appears.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, FILE_MODE);
    if (fd < 0) {
        ZEL_LOG(ZEL_LOG_WARN, "P720Configuration can't open %s - errno %d", file.c_str(), errno);
        return;
    }
    ::close(fd);
}

// Loads the parameters file into `document` and `parameters`. Content that is
// not a JSON object leaves the defaults and an empty document, so that the
// next write replaces it whole.
bool load(const std::string& file, JsonFile& document, P720ConfigurationParameters& parameters) {
    if (JsonBody::loadFile(file, document) && document.root().is_object()) {
        parameters.initFromJson(document);
        return true;
    }
    document.unserialize("{}", false);
    return false;
}

// The "connectTo" entries of the document's root; none unless it is an array
// of strings.
std::vector<std::string> connectToOf(const JsonFile::Json& root) {
    std::vector<std::string> entries;
    const auto list = root.find(CONNECT_TO_KEY);
    if (list == root.end() || !list->is_array()) {
        return entries;
    }
    for (const auto& entry : *list) {
        if (!entry.is_string()) return {};
        entries.push_back(entry.get<std::string>());
    }
    return entries;
}

}  // namespace

const std::string P720Configuration::CONFIGURATION_FILE_NAME = "/P720Parameters.json";

P720Configuration::P720Configuration(std::string path)
    : configurationFile_(path + CONFIGURATION_FILE_NAME),
      cache_(std::make_unique<ParsedFileCache<Snapshot>>(configurationFile_)) {
    createDirectory(path);
    createFile(configurationFile_);
}

std::shared_ptr<const P720Configuration::Snapshot> P720Configuration::read() {
    return cache_->load([](JsonFile* document) {
        Snapshot snapshot;
        if (document != nullptr && document->root().is_object()) {
            snapshot.parameters.initFromJson(*document);
            snapshot.connectTo = connectToOf(document->root());
        }
        return snapshot;
    });
}

ProxySettings P720Configuration::getProxySettings() {
    std::vector<std::string> connectTo;
    return getProxySettings(connectTo);
}

ProxySettings P720Configuration::getProxySettings(std::vector<std::string>& connectTo) {
    const std::shared_ptr<const Snapshot> snapshot = read();
    connectTo = snapshot->connectTo;
    P720ConfigurationParameters parameters = snapshot->parameters;
    ProxySettings result = parameters.proxySettings;
    parameters.proxySettings.host = nullptr;  // now the receiver's
    parameters.proxySettings.hostLength = 0;
    return result;
}

void P720Configuration::setProxySettings(PProxySettings proxySettings) {
    if (proxySettings == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "P720Configuration::setProxySettings called without settings");
        return;
    }
    JsonFile document("");
    P720ConfigurationParameters parameters;
    if (load(configurationFile_, document, parameters)) {
        freeProxySettings(&parameters.proxySettings);
    }
    parameters.proxySettings = *proxySettings;
    proxySettings->host = nullptr;  // the record above owns the text from here on
    proxySettings->hostLength = 0;
    parameters.toJson(document);
    JsonBody::saveFile(configurationFile_, document);
}

std::string P720Configuration::getZelEnvironment() { return read()->parameters.zelEnvironment; }

void P720Configuration::setZelEnvironment(std::string environment) {
    JsonFile document("");
    P720ConfigurationParameters parameters;
    load(configurationFile_, document, parameters);
    parameters.zelEnvironment = std::move(environment);
    parameters.toJson(document);
    JsonBody::saveFile(configurationFile_, document);
}

std::vector<std::string> P720Configuration::getConnectTo() { return read()->connectTo; }

}  // namespace zelconnector
}  // namespace tarvex
