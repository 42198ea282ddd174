#ifndef TARVEX_ZELCONNECTOR_P720CONFIGURATIONPARAMETERS_H
#define TARVEX_ZELCONNECTOR_P720CONFIGURATIONPARAMETERS_H

#include "proxy_settings.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {

// The persisted parameters: environment name and proxy settings. The record
// owns the heap text in proxySettings.host and frees it when it dies.
class P720ConfigurationParameters : public http::body::JsonBody {
public:
    static const std::string ZEL_ENVIRONMENT_DEFAULT_VALUE;

    P720ConfigurationParameters();
    P720ConfigurationParameters(const P720ConfigurationParameters& other);
    P720ConfigurationParameters& operator=(const P720ConfigurationParameters& other);
    ~P720ConfigurationParameters() override;

    void initFromJson(tarvex::tools::JsonFile& json) override;
    void toJson(tarvex::tools::JsonFile& json) const override;

    // Writes "host" ("" for none), "port" and "type" into the current node.
    void proxySettingsToJson(tarvex::tools::JsonFile& builder, const ProxySettings* proxySettings) const;

    std::string zelEnvironment;
    ProxySettings proxySettings;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
