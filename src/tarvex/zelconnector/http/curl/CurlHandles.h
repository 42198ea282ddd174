#ifndef TARVEX_ZELCONNECTOR_HTTP_CURLHANDLES_H
#define TARVEX_ZELCONNECTOR_HTTP_CURLHANDLES_H

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace tarvex {
namespace zelconnector {
namespace http {

// Owning wrappers of the C handles the transport uses.
struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlSlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistFree>;
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
