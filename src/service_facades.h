// Creation of the service facade of one exported call: the facade is built on
// the service's base URL of the call's context and runs every exchange under
// the call. The caller owns the result.
#ifndef ZEL_SERVICE_FACADES_H
#define ZEL_SERVICE_FACADES_H

#include "tarvex/zelconnector/Configuration.h"
#include "tarvex/zelconnector/DigitalReceipt.h"
#include "tarvex/zelconnector/Transactions.h"
#include "tarvex/zelconnector/call/CallContext.h"

#include <memory>

// `call` is bound to the path's context (EntryCall::bind).
tarvex::zelconnector::Configuration* initializeDeviceConfiguration(
    const std::shared_ptr<tarvex::zelconnector::CallContext>& call);
tarvex::zelconnector::Transactions* initializeTransactions(
    const std::shared_ptr<tarvex::zelconnector::CallContext>& call);
tarvex::zelconnector::DigitalReceipt* initializeDigitalReceipt(
    const std::shared_ptr<tarvex::zelconnector::CallContext>& call);

// The written design's forms, kept because it names them: the context of
// `path` through P720Context::getInstance(path), for callers outside an
// exported call.
tarvex::zelconnector::Configuration* initializeDeviceConfiguration(const char* path);
tarvex::zelconnector::Transactions* initializeTransactions(const char* path);
tarvex::zelconnector::DigitalReceipt* initializeDigitalReceipt(const char* path);

#endif
