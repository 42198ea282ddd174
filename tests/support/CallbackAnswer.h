// What an exported function handed to its callback: the code, the text (copied,
// since it is only valid during the callback) and how often it was called.
#ifndef ZEL_TESTS_SUPPORT_CALLBACKANSWER_H
#define ZEL_TESTS_SUPPORT_CALLBACKANSWER_H

#include "zel_connector.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace zeltest {

struct CallbackAnswer {
    int calls = 0;
    ErrorCode code = EC_UNKNOWN;
    std::string message;

    // Pass as (context, callback): &answer, CallbackAnswer::record.
    static void record(void* context, ErrorCode code, const char* message) {
        auto* answer = static_cast<CallbackAnswer*>(context);
        ++answer->calls;
        answer->code = code;
        answer->message = message != nullptr ? message : "<null>";
    }

    nlohmann::json json() const { return nlohmann::json::parse(message, nullptr, false); }

    friend std::ostream& operator<<(std::ostream& out, const CallbackAnswer& a) {
        return out << "calls=" << a.calls << " code=" << a.code << " message=" << a.message;
    }
};

}  // namespace zeltest

#endif
