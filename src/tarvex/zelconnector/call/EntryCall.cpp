#include "tarvex/zelconnector/call/EntryCall.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/CheckedMessage.h"
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/ServiceErrorLog.h"

namespace tarvex {
namespace zelconnector {

namespace {

// Used only when even the error record cannot be built (out of memory).
const char* const FALLBACK_RECORD = "{\"name\":\"Exception\",\"code\":15,\"message\":\"std::bad_alloc\"}";

}  // namespace

// Starts undecided with code EC_NO_ERROR. Delivering before any decision reports success with an
// empty message.
EntryCall::EntryCall(const char* name, void* context, ZELCallback callback) noexcept
    : name_(name), call_(), context_(context), callback_(callback), decided_(false), code_(EC_NO_ERROR) {}

// Records the outcome of one C entry point. The check helpers return true for good input;
// otherwise reject logs the problem, records the code and message, and returns false. succeed,
// fail and failWith record a result, and only the first decision is kept. deliver then passes it
// to the callback. Failures while building an error record fall back to a fixed record, except
// during cancellation, which is rethrown.
std::shared_ptr<CallContext> EntryCall::bind(const char* path) {
    call_->bind(path);
    return call_;
}

bool EntryCall::checkPath(const char* path) {
    // The "valid || reject(...)" form calls reject only when the test fails, so a chain of checks
    // joined with && stops at the first bad argument.
    return (path != nullptr && *path != '\0') || reject(EC_INVALID_PARAMETERS, "path is empty");
}

bool EntryCall::checkMerchantId(const char* merchantId) {
    return checkId(merchantId, EC_INVALID_MERCHANT_ID, "merchantId is not a valid UUID");
}

bool EntryCall::checkId(const char* id, ErrorCode code, const char* message) {
    return P720Context::isValidUUID(id) || reject(code, message);
}

bool EntryCall::checkJson(const char* text, const char* message) {
    return (text != nullptr && http::body::JsonBody::isJsonContentType(text)) || reject(EC_INVALID_REQUEST, message);
}

bool EntryCall::checkMessage(const char* text, const char* message) {
    // A message that passes is kept by CheckedMessage, so a later take with the same text on this
    // thread reuses the parsed document.
    return (text != nullptr && CheckedMessage::check(text)) || reject(EC_INVALID_REQUEST, message);
}

bool EntryCall::checkPresent(const char* text, const char* message) {
    return text != nullptr || reject(EC_INVALID_PARAMETERS, message);
}

bool EntryCall::reject(ErrorCode code, const char* message) {
    ZEL_LOG(ZEL_LOG_ERROR, "%s %s", name_, message);
    decide(code, message);
    return false;
}

void EntryCall::succeed(const std::string& result) { decide(EC_NO_ERROR, result.c_str()); }

void EntryCall::fail(const char* what) {
    try {
        failWith(exception::Exception(what != nullptr ? what : "unknown exception", EC_EXCEPTION).toStdString());
    } catch (...) {
        // Cancellation is rethrown rather than turned into an error record, so it reaches the
        // caller.
        if (cancelling()) throw;
        fallBack();
    }
}

void EntryCall::failWith(const std::string& record) {
    try {
        // Secrets are masked before the record is logged or handed to the callback.
        const std::string text = SecretRegistry::mask(record);
        ServiceErrorLog::write(name_, text);
        decide(EC_EXCEPTION, text.c_str());
    } catch (...) {
        if (cancelling()) throw;
        fallBack();
    }
}

void EntryCall::fallBack() {
    ZEL_LOG(ZEL_LOG_ERROR, "%s %s", name_, FALLBACK_RECORD);
    decide(EC_EXCEPTION, FALLBACK_RECORD);
}

void EntryCall::decide(ErrorCode code, const char* message) {
    // The first decision wins: a reject followed by succeed still delivers the reject.
    if (decided_) {
        return;
    }
    code_ = code;
    message_ = message;
    decided_ = true;
}

void EntryCall::deliver() {
    try {
        // Called with whatever was decided; an exception from it is swallowed below, so the
        // callback runs at most once per deliver.
        callback_(context_, code_, message_.c_str());
    } catch (...) {
        if (cancelling()) throw;
        // An exception thrown by the application's callback must not cross
        // back over the C boundary, nor make us call it a second time.
    }
}

}  // namespace zelconnector
}  // namespace tarvex
