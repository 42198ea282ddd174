#ifndef TARVEX_ZELCONNECTOR_HTTP_HTTPCLIENT_H
#define TARVEX_ZELCONNECTOR_HTTP_HTTPCLIENT_H

#include "tarvex/zelconnector/http/HttpTransport.h"
#include "tarvex/zelconnector/http/curl/ConnectionShare.h"
#include "tarvex/zelconnector/http/curl/CurlHandlePool.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"
#include "tarvex/zelconnector/http/policy/TransferSettings.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/ResponseType.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"
#include "zelplatform/ssllib.h"

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Performs one HTTPS exchange per call with libcurl, over mutual TLS: it
// trusts the two public roots below and the operator's own root supplied by
// the platform, and presents the terminal's client identity from the stored
// profile "VALTRUST". Transport failures are thrown as TransportFailure,
// whose message is a response envelope with "code" 5.
//
// Transfers may run on several threads at once. Each takes an easy handle
// from a pool (a handle keeps the connections it opened, which libcurl does
// not let threads share) and attaches it to one share that holds the TLS
// sessions and name lookups. Everything that differs between transfers
// comes in with the transfer's settings; the client's own state is set up
// once (the TLS profile) or guarded (the pool, the share, the flags below).
class HttpClient : public HttpTransport {
public:
    using TransferLimits = http::TransferLimits;

    static const std::string profileFolder;
    static const std::string profileName;
    static const std::string zerossl_rsa_domain_secure_site_ca;
    static const std::string amazon_root_ca1;
    // Name of the file, under the transfer's download folder, that a
    // download is written to.
    static const std::string DOWNLOAD_FILE_NAME;

    HttpClient();
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Returns a new Response owned by the caller, or throws TransportFailure.
    response::Response* execute(const request::Request* request, const TransferSettings& settings) override;

    // Sets up the TLS profile once; true when it is ready. Safe to call from
    // several threads: one sets it up, the others wait for it.
    bool CreateHttpSSLProfile(const char* szSslProfile, int nAuth);
    // Kept because the written design names it; the TLS policy is set as options.
    static CURLcode ssl_ctx_callback(CURL* curl, void* ssl_ctx, void* userptr);
    // The network interface this transfer is bound to ("" for the system's
    // choice), chosen from the links that are up now.
    std::string manageInterface();
    // Kept because the written design names them; transfers collect the body
    // and the headers through bounded sinks instead.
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
    static void listHeaders(Transfer& transfer, const request::Request::Headers& headers);
    void openFiles(Transfer& transfer);
    // Every option of a transfer is set here, in one place.
    void configure(Transfer& transfer);
    void applyTimeLimits(Transfer& transfer);
    void applySetUp(Transfer& transfer);
    unsigned currentSetUp() const;
    void applyTrust(CURL* curl);
    void applyReuseSetUp(CURL* curl, unsigned setUp);
    void applyRoute(Transfer& transfer);
    void applyMethodAndBody(Transfer& transfer);
    void applyResponseSinks(Transfer& transfer);
    void applyReuse(Transfer& transfer);
    // Sets up and runs one transfer; the outcome stays in `transfer`.
    CURLcode perform(Transfer& transfer, const request::Request& request);
    response::Response* finish(Transfer& transfer);
    [[noreturn]] void failTransfer(Transfer& transfer, CURLcode result);
    void resetProfile();

    // The TLS profile: set up once under profileLock_, read-only afterwards.
    std::mutex& profileLock_ = ForkLocks::forInstance(ForkLocks::TLS_PROFILE);
    std::atomic<bool> profileReady_{false};
    SSL_HANDLE hStdCurlSSL;
    SSL_PROFILE_HANDLE hStdCurlProfile;
    std::string trustedRoots_;
    std::string certificateFile_;
    std::string keyFile_;

    std::atomic<int> lastInterface;

    std::atomic<bool> connectionReuse_{true};
    std::atomic<bool> sessionReuse_{true};     // off once the server refused a kept TLS session
    std::atomic<bool> sessionsIssued_{false};  // a transfer with session reuse has completed
    // The share outlives the pool: a handle must leave the share first.
    ConnectionShare share_;
    CurlHandlePool pool_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
