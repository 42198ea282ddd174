// The response envelope read back from an error text, as the token manager
// and the service facades do with every failure they catch.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <cstddef>
#include <cstdint>
#include <string>

using tarvex::zelconnector::http::body::JsonBody;
using tarvex::zelconnector::http::response::ApiResponse;

// Defines LLVMFuzzerInitialize, which silences logging once before the first input is run.
ZEL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // ApiResponse reads a C string, so it sees only the text before the first zero byte; the
    // std::string copy supplies the terminator that the raw fuzz data lacks.
    ApiResponse response(text.c_str());
    (void)response.code();
    (void)response.statusCode();
    if (const ApiResponse::Headers* headers = response.headers()) {
        for (const auto& header : *headers) (void)header.second.size();
    }
    const std::string written = response.toStdString();
    zelfuzz::check(JsonBody::isJsonContentType(written), "an envelope writes JSON", written);

    // Reading the written text again must give back the same text, code and status, so one write
    // makes the envelope stable.
    ApiResponse again(written.c_str());
    zelfuzz::check(again.toStdString() == written, "an envelope reads back as written", written);
    zelfuzz::check(again.code() == response.code() && again.statusCode() == response.statusCode(),
                   "code and status survive a round trip", written);
    // The headers returned by pickHeaders are deleted here by the caller.
    delete response.pickHeaders();
    return 0;
}
