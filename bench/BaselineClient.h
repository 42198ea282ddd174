// The raw libcurl baseline: one easy handle, kept for every call, sending a
// request recorded from the library with the same headers, body and client
// certificate. Only what a careful hand-written client would redo per call is
// redone: a fresh idempotency key where the request carries one.
#ifndef ZEL_BENCH_BASELINECLIENT_H
#define ZEL_BENCH_BASELINECLIENT_H

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace zelbench {

struct RecordedRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct TlsIdentity {
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;
    std::vector<std::string> connectTo;
};

class BaselineClient {
public:
    BaselineClient(const RecordedRequest& request, const TlsIdentity& identity);
    ~BaselineClient();
    BaselineClient(const BaselineClient&) = delete;
    BaselineClient& operator=(const BaselineClient&) = delete;

    // One exchange; false with `error` set unless the status is 2xx.
    bool call(std::string& error);
    // Connections opened so far.
    long connections() const { return connections_; }

private:
    void setHeaders();

    RecordedRequest request_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    curl_slist* connectTo_ = nullptr;
    std::string response_;
    size_t keyHeader_ = std::string::npos;  // index of the idempotency key header
    unsigned long sequence_ = 0;
    long connections_ = 0;
};

}  // namespace zelbench

#endif
