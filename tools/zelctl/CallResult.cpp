/*
 * Collects what one exported library call reports through its C callback. The caller passes the
 * CallResult's address as the context, and `callback` writes the code and a copy of the message
 * into it. It also counts the calls, so a callback that never came or came twice can be told apart
 * from a single success. `errorCodeName` turns a code into its enumerator name for error messages.
 */
#include "CallResult.h"

void CallResult::callback(void* context, ErrorCode code, const char* message) {
    // The context must be the CallResult given to the exported call. Each call overwrites the code
    // and message, so after repeated calls the last one wins, and `calls_` exposes the repetition.
    auto* self = static_cast<CallResult*>(context);
    ++self->calls_;
    self->code_ = code;
    // The text is only valid during the callback: keep a copy.
    self->message_ = message != nullptr ? message : "";
}

const char* errorCodeName(ErrorCode code) {
    switch (code) {
        case EC_UNKNOWN:
            return "EC_UNKNOWN";
        case EC_NO_ERROR:
            return "EC_NO_ERROR";
        case EC_SERVICE_NOT_FOUND:
            return "EC_SERVICE_NOT_FOUND";
        case EC_NETWORK_ERROR:
            return "EC_NETWORK_ERROR";
        case EC_TIMEOUT:
            return "EC_TIMEOUT";
        case EC_AUTHENTICATION_ERROR:
            return "EC_AUTHENTICATION_ERROR";
        case EC_SERVER_ERROR:
            return "EC_SERVER_ERROR";
        case EC_INVALID_MERCHANT_ID:
            return "EC_INVALID_MERCHANT_ID";
        case EC_INVALID_REQUEST:
            return "EC_INVALID_REQUEST";
        case EC_INVALID_RESPONSE:
            return "EC_INVALID_RESPONSE";
        case EC_INVALID_TRANSACTION_ID:
            return "EC_INVALID_TRANSACTION_ID";
        case EC_INVALID_DEVICE_ID:
            return "EC_INVALID_DEVICE_ID";
        case EC_INVALID_RECEIPT_ID:
            return "EC_INVALID_RECEIPT_ID";
        case EC_INVALID_RECEIPT_TYPE:
            return "EC_INVALID_RECEIPT_TYPE";
        case EC_INVALID_RECEIPT_FILE:
            return "EC_INVALID_RECEIPT_FILE";
        case EC_EXCEPTION:
            return "EC_EXCEPTION";
        case EC_INVALID_PARAMETERS:
            return "EC_INVALID_PARAMETERS";
        case EC_UNSUPPORTED_OPERATION:
            return "EC_UNSUPPORTED_OPERATION";
    }
    // Reached for a value outside the listed enumerators, such as an integer cast to ErrorCode.
    return "unknown code";
}
