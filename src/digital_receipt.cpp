/*
 * Exported C entry points for the digital receipt service. Each one builds an EntryCall from its
 * name, context and callback, then checks its arguments inside call.run. Only after every check
 * passes does it bind the path's context, create a DigitalReceipt facade on the "/digital-receipt"
 * base and pass the facade's result to call.succeed. The checks run in order and stop at the first
 * that returns false. For uploads, checkReceiptFiles compares the receipt types named in the
 * message with the file URIs passed beside it, and tests those files before any exchange starts.
 * The facade sits in a unique_ptr, so it is released when the lambda ends, whether it returns or
 * throws.
 */
#include "service_facades.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/EntryCall.h"
#include "tarvex/zelconnector/http/ApiClient.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <memory>
#include <string>

using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::DigitalReceipt;
using tarvex::zelconnector::EntryCall;
using tarvex::zelconnector::P720Context;

// The facade gets the call, so every exchange it makes runs under that call; the caller owns the
// returned object.
DigitalReceipt* initializeDigitalReceipt(const std::shared_ptr<CallContext>& call) {
    return new DigitalReceipt(call->context()->getApiBase("/digital-receipt"), call);
}

// The context comes from P720Context::getInstance(path), and the one-argument constructor gives
// the facade no call.
DigitalReceipt* initializeDigitalReceipt(const char* path) {
    P720Context* context = P720Context::getInstance(path);
    return new DigitalReceipt(context->getApiBase("/digital-receipt"));
}

namespace {

// The receipt types named by the message's "types":[...] list, found as text.
struct NamedTypes {
    bool merchant = false;
    bool consumer = false;
    bool listed = false;  // the list was found; otherwise the type checks are skipped
};

// Scans the raw text instead of parsing JSON: the list runs from the key's '[' to the next ']'.
// For example, {"types":["MERCHANT"]} gives listed and merchant true and consumer false. A key
// written with spaces, such as "types" : [, is not found, so listed stays false.
NamedTypes namedTypes(const std::string& message) {
    NamedTypes types;
    const std::size_t found = message.find("\"types\":[");
    if (found == std::string::npos) {
        return types;
    }
    const std::size_t open = message.find('[', found);
    // Once the key is found, open cannot be npos, because the key itself ends with '['.
    const std::size_t close = open == std::string::npos ? std::string::npos : message.find(']', open);
    // An unclosed list counts as not listed, so all the type checks are skipped.
    if (close == std::string::npos) {
        return types;
    }
    const std::string list = message.substr(open, close - open + 1);
    types.listed = true;
    types.merchant = list.find("\"MERCHANT\"") != std::string::npos;
    types.consumer = list.find("\"CONSUMER\"") != std::string::npos;
    return types;
}

// Only a path that starts with '/' counts as a given file, so a null or relative URI fails the
// FILE_IS_MISSING checks.
bool isAbsolute(const char* uri) { return uri != nullptr && uri[0] == '/'; }

// The receipt types of the message against the files passed beside it, then
// the files themselves; false once a failure has been reported.
bool checkReceiptFiles(EntryCall& call, const char* message, const char* merchantUri, const char* consumerUri) {
    const NamedTypes types = namedTypes(message);
    if (types.listed) {
        if (types.merchant && !isAbsolute(merchantUri)) {
            return call.reject(EC_INVALID_PARAMETERS, "MERCHANT_FILE_IS_MISSING");
        }
        // Any non-null URI for a type the list does not name is refused, even an empty string;
        // only null counts as absent.
        if (!types.merchant && merchantUri != nullptr) {
            return call.reject(EC_INVALID_PARAMETERS, "MERCHANT_TYPE_IS_MISSING");
        }
        if (types.consumer && !isAbsolute(consumerUri)) {
            return call.reject(EC_INVALID_PARAMETERS, "CONSUMER_FILE_IS_MISSING");
        }
        if (!types.consumer && consumerUri != nullptr) {
            return call.reject(EC_INVALID_PARAMETERS, "CONSUMER_TYPE_IS_MISSING");
        }
    }
    // Checked here, before any exchange, and again when the file is sent.
    if (merchantUri != nullptr && !tarvex::zelconnector::http::ApiClient::uploadable(merchantUri)) {
        return call.reject(EC_INVALID_PARAMETERS, "UNABLE_TO_GET_MERCHANT_FILE");
    }
    if (consumerUri != nullptr && !tarvex::zelconnector::http::ApiClient::uploadable(consumerUri)) {
        return call.reject(EC_INVALID_PARAMETERS, "UNABLE_TO_GET_CONSUMER_FILE");
    }
    return true;
}

// Used only in the trace log, so a null URI prints as "null".
const char* orNull(const char* text) { return text != nullptr ? text : "null"; }

// The facade takes std::string, so a null URI becomes an empty path, which uploadReceipts treats
// as no file for that type.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

extern "C" void getReceiptDownloadLink(const char* merchantId, const char* receiptId, void* context, const char* path,
                                       ZELCallback callback) {
    EntryCall call("getReceiptDownloadLink", context, callback);
    call.run([&] {
        // The checks run in this order, and the first one that fails ends the call before anything
        // is logged or sent.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkId(receiptId, EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_WARN, "getReceiptDownloadLink %s - %s - %s", merchantId, receiptId, path);
        std::unique_ptr<DigitalReceipt> facade(initializeDigitalReceipt(call.bind(path)));
        call.succeed(facade->getReceiptDownloadLink(merchantId, receiptId));
    });
}

extern "C" void createShareReceiptAction(const char* merchantId, const char* receiptId, const char* serializedMessage,
                                         void* context, const char* path, ZELCallback callback) {
    EntryCall call("createShareReceiptAction", context, callback);
    call.run([&] {
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkId(receiptId, EC_INVALID_RECEIPT_ID, "receiptId is not a valid UUID") ||
            !call.checkJson(serializedMessage, "serializedMessage is not a valid JSON")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "createShareReceiptAction %s - %s - %s - %s", merchantId, receiptId, serializedMessage,
                path);
        std::unique_ptr<DigitalReceipt> facade(initializeDigitalReceipt(call.bind(path)));
        facade->createShareReceiptAction(merchantId, receiptId, serializedMessage);
        // A share action has no result, so the callback receives an empty string.
        call.succeed("");
    });
}

extern "C" void uploadReceipts(const char* merchantId, const char* serializedMessage, const char* merchantReceiptUri,
                               const char* consumerReceiptUri, void* context, const char* path, ZELCallback callback) {
    EntryCall call("uploadReceipts", context, callback);
    call.run([&] {
        // The file checks come after checkJson, so namedTypes only scans a message that passed the
        // JSON check.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkJson(serializedMessage, "serializedMessage is not a valid JSON") ||
            !checkReceiptFiles(call, serializedMessage, merchantReceiptUri, consumerReceiptUri)) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "uploadReceipts %s - %s - %s - %s - %s", merchantId, serializedMessage,
                orNull(merchantReceiptUri), orNull(consumerReceiptUri), path);
        std::unique_ptr<DigitalReceipt> facade(initializeDigitalReceipt(call.bind(path)));
        // The result is the id of the receipt, either newly created or already existing.
        const std::string result = facade->uploadReceipts(merchantId, serializedMessage, orEmpty(merchantReceiptUri),
                                                          orEmpty(consumerReceiptUri));
        ZEL_LOG(ZEL_LOG_WARN, "uploadReceipts %s", result.c_str());
        call.succeed(result);
    });
}
