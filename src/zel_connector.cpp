// The merchant listing entry point.
#include "zel_connector.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/OpenApiDeviceAuthentication.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/EntryCall.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using tarvex::tools::JsonFile;
using tarvex::zelconnector::OpenApiDeviceAuthentication;
using tarvex::zelconnector::models::MerchantResourceRead;

// {"merchants":[...]} with each merchant as its record writes itself, in order.
std::string merchantsToJson(const std::vector<MerchantResourceRead>& merchants) {
    JsonFile document("");
    document.createArray("merchants");
    long index = 0;
    for (const MerchantResourceRead& merchant : merchants) {
        // The index moves on only after an object is created, so the array's keys stay
        // consecutive; a merchant whose object cannot be created is skipped and writes nothing.
        if (document.createObject(JsonFile::indexKey(index))) {
            merchant.toJson(document);
            // Steps back up to the array so the next merchant becomes its sibling rather than its
            // child.
            document.exitChild();
            ++index;
        }
    }
    // Leaves the array so the whole document from the root is serialized.
    document.exitChild();
    std::string text;
    document.serialize(text, false);
    return text;
}

}  // namespace

extern "C" void getMerchants(void* context, const char* path, ZELCallback callback) {
    tarvex::zelconnector::EntryCall call("getMerchants", context, callback);
    call.run([&] {
        // A rejected path ends the call here, before anything is bound, logged or sent.
        if (!call.checkPath(path)) return;
        ZEL_LOG(ZEL_LOG_TRACE, "getMerchants %s", path);
        // The bound call context is passed to the authentication object, which gets the auth base
        // from it.
        const std::shared_ptr<tarvex::zelconnector::CallContext> callContext = call.bind(path);
        OpenApiDeviceAuthentication deviceAuthentication(callContext->context()->getAuthBase(), callContext);
        // No merchant identifier is checked here: the list is fetched, turned into the merchants
        // document and handed to succeed as the result text.
        call.succeed(merchantsToJson(deviceAuthentication.getMerchantsList()));
    });
}
