/*
 * Holds the eight string attributes of a device as sent in a write, each paired with an IsSet
 * flag, and moves them between the record and a JsonFile through the read and write helpers of
 * JsonFields. initFromJson and toJson visit the same eight keys in the same order, so a record
 * written by toJson reads back into the same members. Each flag travels with its member into both
 * helpers.
 */
#include "tarvex/zelconnector/models/DeviceResourceWrite.h"

#include "tarvex/zelconnector/models/JsonFields.h"

namespace tarvex {
namespace zelconnector {
namespace models {

// All eight flags start false, so a default record marks no member as given until initFromJson or
// a caller sets one.
DeviceResourceWrite::DeviceResourceWrite()
    : logicalDeviceIdIsSet(false),
      physicalDeviceIdIsSet(false),
      deviceModelIsSet(false),
      logicalDeviceNameIsSet(false),
      logicalDeviceReferenceIsSet(false),
      logicalDeviceTypeIsSet(false),
      manufacturerIsSet(false),
      physicalDeviceSerialNumberIsSet(false) {}

// Keys are looked up by the exact camelCase names below, which must match those in toJson for a
// record to read back what it wrote.
void DeviceResourceWrite::initFromJson(tarvex::tools::JsonFile& builder) {
    fields::readString(builder, "logicalDeviceId", logicalDeviceId, logicalDeviceIdIsSet);
    fields::readString(builder, "physicalDeviceId", physicalDeviceId, physicalDeviceIdIsSet);
    fields::readString(builder, "deviceModel", deviceModel, deviceModelIsSet);
    fields::readString(builder, "logicalDeviceName", logicalDeviceName, logicalDeviceNameIsSet);
    fields::readString(builder, "logicalDeviceReference", logicalDeviceReference, logicalDeviceReferenceIsSet);
    fields::readString(builder, "logicalDeviceType", logicalDeviceType, logicalDeviceTypeIsSet);
    fields::readString(builder, "manufacturer", manufacturer, manufacturerIsSet);
    fields::readString(builder, "physicalDeviceSerialNumber", physicalDeviceSerialNumber,
                       physicalDeviceSerialNumberIsSet);
}

// Writes the same keys as initFromJson; the method is const, so serialising leaves every flag as
// it was.
void DeviceResourceWrite::toJson(tarvex::tools::JsonFile& builder) const {
    fields::writeString(builder, "logicalDeviceId", logicalDeviceId, logicalDeviceIdIsSet);
    fields::writeString(builder, "physicalDeviceId", physicalDeviceId, physicalDeviceIdIsSet);
    fields::writeString(builder, "deviceModel", deviceModel, deviceModelIsSet);
    fields::writeString(builder, "logicalDeviceName", logicalDeviceName, logicalDeviceNameIsSet);
    fields::writeString(builder, "logicalDeviceReference", logicalDeviceReference, logicalDeviceReferenceIsSet);
    fields::writeString(builder, "logicalDeviceType", logicalDeviceType, logicalDeviceTypeIsSet);
    fields::writeString(builder, "manufacturer", manufacturer, manufacturerIsSet);
    fields::writeString(builder, "physicalDeviceSerialNumber", physicalDeviceSerialNumber,
                        physicalDeviceSerialNumberIsSet);
}

}  // namespace models
}  // namespace zelconnector
}  // namespace tarvex
