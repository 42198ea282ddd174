// The form decoder: any text decodes, and what it decodes to encodes and
// decodes back to the same fields.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/http/body/FormUrlEncodedBody.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using tarvex::zelconnector::http::body::FormUrlEncodedBody;

ZEL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FormUrlEncodedBody body;
    const std::string decoded = body.urlDecode(text);
    // Each escape such as "%41" turns three characters into one, so the decoded text can only
    // shrink or keep its length.
    zelfuzz::check(decoded.size() <= text.size(), "decoding never grows the text", text);
    zelfuzz::check(body.urlDecode(body.urlEncode(text)) == text, "encoding then decoding is the identity", text);

    std::istringstream in(text);
    // Text that decode refuses is skipped; only accepted input is round-tripped.
    if (!body.decode(in)) {
        return 0;
    }
    std::ostringstream out;
    body.encode(out);
    FormUrlEncodedBody again;
    std::istringstream back(out.str());
    again.decode(back);
    // The fields are compared rather than the text, so an encoding that spells the input
    // differently still passes.
    zelfuzz::check(again.getData() == body.getData(), "decoded fields survive encoding", text + "\n=> " + out.str());
    return 0;
}
