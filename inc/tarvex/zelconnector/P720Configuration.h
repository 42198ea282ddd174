#ifndef TARVEX_ZELCONNECTOR_P720CONFIGURATION_H
#define TARVEX_ZELCONNECTOR_P720CONFIGURATION_H

#include "proxy_settings.h"
#include "tarvex/zelconnector/P720ConfigurationParameters.h"
#include "tarvex/zelconnector/files/ParsedFileCache.h"

#include <memory>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// Reads and writes the parameters file of an application directory. Every
// write loads the whole document, changes only the library's own keys and
// saves it again, so other keys survive.
class P720Configuration {
public:
    static const std::string CONFIGURATION_FILE_NAME;

    // Creates the directory (last component only, owner-only access) and an
    // empty parameters file (owner read/write) when they are missing; the modes
    // of existing ones are left alone. Failures are only logged.
    explicit P720Configuration(std::string path);

    // The stored settings; the receiver owns the host text and releases it
    // with freeProxySettings.
    ProxySettings getProxySettings();
    // The same, with the "connectTo" entries of the same reading of the file.
    ProxySettings getProxySettings(std::vector<std::string>& connectTo);
    // Stores the settings and takes over their host text: the record's host
    // becomes null and its length 0, port and type stay.
    void setProxySettings(PProxySettings proxySettings);

    std::string getZelEnvironment();
    void setZelEnvironment(std::string environment);

    // The "connectTo" entries ("HOST:PORT:ADDRESS:PORT"); empty when absent or
    // not an array of strings.
    std::vector<std::string> getConnectTo();

    const std::string& getConfigurationFile() const { return configurationFile_; }

private:
    // What the readers take from the file, parsed once per version of its text.
    struct Snapshot {
        P720ConfigurationParameters parameters;
        std::vector<std::string> connectTo;
    };
    std::shared_ptr<const Snapshot> read();

    std::string configurationFile_;
    std::unique_ptr<ParsedFileCache<Snapshot>> cache_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
