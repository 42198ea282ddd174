/*
 * Describes the terminal as a transaction's "device" object: eight optional strings, each paired
 * with an IsSet flag of the same stem, mapped to JSON keys spelled like the fields by the two
 * overrides.
 */
#ifndef TARVEX_ZELCONNECTOR_MODELS_DEVICERESOURCEWRITE_H
#define TARVEX_ZELCONNECTOR_MODELS_DEVICERESOURCEWRITE_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace models {

// The "device" object of a transaction. Each JSON key is spelled as its field.
class DeviceResourceWrite : public http::body::JsonBody {
public:
    DeviceResourceWrite();

    void initFromJson(tarvex::tools::JsonFile& builder) override;
    void toJson(tarvex::tools::JsonFile& builder) const override;

    // Under the fields helpers' rule, a member is written only when its flag is set, and reading
    // sets a flag only when its key is present, so an unset flag leaves the key out of the
    // document.
    bool logicalDeviceIdIsSet;
    bool physicalDeviceIdIsSet;
    bool deviceModelIsSet;
    bool logicalDeviceNameIsSet;
    bool logicalDeviceReferenceIsSet;
    bool logicalDeviceTypeIsSet;
    bool manufacturerIsSet;
    bool physicalDeviceSerialNumberIsSet;
    std::string logicalDeviceId;
    std::string physicalDeviceId;
    std::string deviceModel;
    std::string logicalDeviceName;
    std::string logicalDeviceReference;
    std::string logicalDeviceType;
    std::string manufacturer;
    std::string physicalDeviceSerialNumber;
};

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex

#endif
