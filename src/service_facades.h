// Creation of the service facade of one exported call: binds the process-wide
// context to `path` and builds the facade on the service's base URL. The
// caller owns the result.
#ifndef ZEL_SERVICE_FACADES_H
#define ZEL_SERVICE_FACADES_H

#include "tarvex/zelconnector/Configuration.h"
#include "tarvex/zelconnector/DigitalReceipt.h"
#include "tarvex/zelconnector/Transactions.h"

tarvex::zelconnector::Configuration* initializeDeviceConfiguration(const char* path);
tarvex::zelconnector::Transactions* initializeTransactions(const char* path);
tarvex::zelconnector::DigitalReceipt* initializeDigitalReceipt(const char* path);

#endif
