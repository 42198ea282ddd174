/*
 * Serves the exported getDeviceConfigurations() call. It checks the caller's path, merchant id and
 * message, then asks a Configuration facade for the result and hands it to the call's success
 * path.
 */
#include "service_facades.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/EntryCall.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <memory>

using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::Configuration;
using tarvex::zelconnector::EntryCall;
using tarvex::zelconnector::P720Context;

// Built on the API base of the call's context with the suffix "/configuration", and given the call
// as well.
Configuration* initializeDeviceConfiguration(const std::shared_ptr<CallContext>& call) {
    return new Configuration(call->context()->getApiBase("/configuration"), call);
}

// Takes the context by path from P720Context and passes no call.
Configuration* initializeDeviceConfiguration(const char* path) {
    P720Context* context = P720Context::getInstance(path);
    return new Configuration(context->getApiBase("/configuration"));
}

extern "C" void getDeviceConfigurations(const char* merchantId, const char* serializedMessage, void* context,
                                        const char* path, ZELCallback callback) {
    EntryCall call("getDeviceConfigurations", context, callback);
    call.run([&] {
        // The checks run in order and stop at the first that fails, before anything is logged or
        // built.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkJson(serializedMessage, "serializedMessage is not a valid JSON")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "getDeviceConfigurations %s - %s - %s", merchantId, serializedMessage, path);
        std::unique_ptr<Configuration> facade(initializeDeviceConfiguration(call.bind(path)));
        call.succeed(facade->getDeviceConfigurations(merchantId, serializedMessage));
    });
}
