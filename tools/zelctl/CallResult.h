/*
 * Declares a record of one callback's count, code and message, plus a printable name for each
 * code.
 */
#ifndef ZELCTL_CALLRESULT_H
#define ZELCTL_CALLRESULT_H

#include "zel_connector.h"

#include <string>

// What one exported call reported through its callback.
class CallResult {
public:
    static void callback(void* context, ErrorCode code, const char* message);

    // Success needs exactly one callback, so zero or two calls fail even with EC_NO_ERROR.
    bool ok() const { return calls_ == 1 && code_ == EC_NO_ERROR; }
    int calls() const { return calls_; }
    ErrorCode code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int calls_ = 0;
    ErrorCode code_ = EC_UNKNOWN;
    std::string message_;
};

const char* errorCodeName(ErrorCode code);

#endif
