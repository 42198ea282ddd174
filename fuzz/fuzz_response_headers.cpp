// The response header block as libcurl hands it over: every response of a
// transfer (informational ones, redirects, the final one) in one text.
#include "FuzzSupport.h"
#include "tarvex/zelconnector/http/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

using tarvex::zelconnector::http::HttpClient;

ZEL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<std::map<std::string, std::string>> headers(HttpClient::parseHeaders(raw));
    zelfuzz::check(headers != nullptr, "a header map is always returned", raw);
    size_t total = 0;
    for (const auto& header : *headers) {
        zelfuzz::check(
            header.first.find("\r\n") == std::string::npos && header.second.find("\r\n") == std::string::npos,
            "no entry spans two lines", raw);
        total += header.first.size() + header.second.size() + 4;
    }
    zelfuzz::check(total <= size, "the map holds no more than the text", raw);
    (void)HttpClient::classify(static_cast<long>(size) - 100);
    return 0;
}
