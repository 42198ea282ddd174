#ifndef TARVEX_ZELCONNECTOR_HTTP_HTTPCLIENT_H
#define TARVEX_ZELCONNECTOR_HTTP_HTTPCLIENT_H

#include "tarvex/zelconnector/http/ConnectionShare.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/ResponseType.h"
#include "zelplatform/ssllib.h"

#include <curl/curl.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {

// Performs one HTTPS exchange per call with libcurl, over mutual TLS: it
// trusts the two public roots below and the operator's own root supplied by
// the platform, and presents the terminal's client identity from the stored
// profile "VALTRUST". Transport failures are thrown as std::runtime_error
// whose message is a response envelope with "code" 5.
class HttpClient {
public:
    // Bounds of one transfer. The defaults let a terminal on a slow mobile
    // link finish its exchanges while a dead peer cannot hold it for ever.
    struct TransferLimits {
        long connectTimeoutMs = 30000;               // TCP and TLS set-up
        long lowSpeedBytesPerSecond = 1;             // a transfer slower than this ...
        long lowSpeedTimeSeconds = 60;               // ... for this long is aborted
        size_t maxBodyBytes = 4 * 1024 * 1024;       // response body kept in memory
        size_t maxDownloadBytes = 64 * 1024 * 1024;  // response body written to the download file
        size_t maxHeaderBytes = 64 * 1024;           // all response headers together
    };

    static const std::string profileFolder;
    static const std::string profileName;
    static const std::string zerossl_rsa_domain_secure_site_ca;
    static const std::string amazon_root_ca1;
    // Name of the file, under the context's application path, that a download
    // is written to.
    static const std::string DOWNLOAD_FILE_NAME;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Returns a new Response owned by the caller, or throws std::runtime_error
    // with a "code" 5 envelope.
    response::Response* execute(const request::Request* request);

    // Sets up the TLS profile once; true when it is ready.
    bool CreateHttpSSLProfile(const char* szSslProfile, int nAuth);
    static CURLcode ssl_ctx_callback(CURL* curl, void* ssl_ctx, void* userptr);
    void manageInterface(CURL* curl);
    void proxyOptions(CURL* curl);
    static size_t WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata);
    static size_t HeaderCallback(char* buffer, size_t size, size_t nitems, void* userdata);

    // Status class of an HTTP status; anything outside 100 to 599 is a client error.
    static response::ResponseType classify(long statusCode);
    // Header lines "Name: value" of every response in `raw`, the last value
    // of a repeated name winning; lines without ": " are skipped.
    static std::map<std::string, std::string>* parseHeaders(const std::string& raw);
    // The certificates a server must chain to: the two public roots and the
    // operator's root when the platform supplies one.
    static std::string trustedRoots();

    void setLimits(const TransferLimits& limits) { limits_ = limits; }
    const TransferLimits& limits() const { return limits_; }

    // Connections, TLS sessions and name lookups are kept between calls (the
    // default). Switched off, every call connects and handshakes afresh; the
    // benchmark compares the two.
    void setConnectionReuse(bool enabled);
    bool connectionReuse() const { return connectionReuse_; }
    // Closes the connections kept for later calls.
    void closeConnections();

    // An idle connection is closed rather than reused after this many seconds,
    // and any connection after MAX_CONNECTION_SECONDS.
    static constexpr long MAX_IDLE_SECONDS = 30;
    static constexpr long MAX_CONNECTION_SECONDS = 300;

private:
    struct Transfer;

    void prepare(Transfer& transfer, const request::Request& request);
    void openFiles(Transfer& transfer);
    // Every option of a transfer is set here, in one place.
    void configure(Transfer& transfer);
    void applyConnectTo(Transfer& transfer);
    void applyMethodAndBody(Transfer& transfer);
    void applyResponseSinks(Transfer& transfer);
    void applyShare(Transfer& transfer);
    // Sets up and runs one transfer; the outcome stays in `transfer`.
    CURLcode perform(Transfer& transfer, const request::Request& request);
    response::Response* finish(Transfer& transfer);
    [[noreturn]] void failTransfer(Transfer& transfer, CURLcode result);
    void resetProfile();

    SSL_HANDLE hStdCurlSSL;
    SSL_PROFILE_HANDLE hStdCurlProfile;
    int lastInterface;

    std::string trustedRoots_;
    std::string certificateFile_;
    std::string keyFile_;
    std::string interfaceName_;
    std::string proxy_;                   // proxy URL of the current transfer, "" for none
    std::vector<std::string> connectTo_;  // reroutes of the current transfer
    TransferLimits limits_;

    // Open connections are kept only for the route they were made on: a
    // change of proxy, interface, connectTo or client identity starts a new
    // share, which closes the old connections.
    bool connectionReuse_ = true;
    bool sessionReuse_ = true;         // off once the server refused a kept TLS session
    bool shareHoldsSessions_ = false;  // a transfer on the share has completed
    std::unique_ptr<ConnectionShare> share_;
    struct Route {
        std::vector<std::string> connectTo;
        std::string proxy;
        std::string interfaceName;
        std::string certificateFile;
        std::string keyFile;
        bool matches(const HttpClient& client) const;
    };
    Route shareRoute_;  // what the connections of share_ were made with
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
