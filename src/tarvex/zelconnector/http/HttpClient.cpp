#include "tarvex/zelconnector/http/HttpClient.h"

#include "tarvex/zelconnector/http/InterfaceResolver.h"
#include "tarvex/zelconnector/http/curl/CurlHandle.h"
#include "tarvex/zelconnector/http/curl/CurlHandles.h"
#include "tarvex/zelconnector/http/curl/DownloadFile.h"
#include "tarvex/zelconnector/http/curl/TlsPolicy.h"
#include "tarvex/zelconnector/http/curl/UploadFile.h"
#include "tarvex/zelconnector/http/policy/RetryPolicy.h"
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/logging/DeviceClock.h"
#include "tarvex/zelconnector/logging/HeaderTrace.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/logging/SecretMask.h"
#include "zelplatform/platform_dir.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tarvex {
namespace zelconnector {
namespace http {

using request::Request;
using request::RequestMethod;
using response::Response;
using response::ResponseType;

namespace {

constexpr int AUTH_CLIENT_CERTIFICATE = 2;
constexpr int PROFILE_PROTOCOL = 2;
constexpr int PROFILE_CIPHERS = 0x03E63C71;
constexpr int PROFILE_CIPHER_OPTIONS = 0x81;
const char* const STORED_PROFILE = "VALTRUST";
const char* const CONTENT_TYPE = "Content-Type";
const char* const ACCEPT = "Accept";
const char* const OCTET_STREAM = "application/octet-stream";
const char* const PEM_BEGIN = "-----BEGIN CERTIFICATE-----";

// Text collected from libcurl up to a limit; a larger amount ends the transfer.
struct BoundedText {
    std::string text;
    size_t limit = 0;
    bool overflow = false;
};

size_t appendBounded(char* data, size_t count, BoundedText& sink) {
    if (count > sink.limit - std::min(sink.limit, sink.text.size())) {
        sink.overflow = true;
        return 0;
    }
    sink.text.append(data, count);
    return count;
}

size_t boundedBodyWrite(char* ptr, size_t size, size_t nmemb, void* userdata) {
    return appendBounded(ptr, size * nmemb, *static_cast<BoundedText*>(userdata));
}

size_t boundedHeaderWrite(char* ptr, size_t size, size_t nitems, void* userdata) {
    return appendBounded(ptr, size * nitems, *static_cast<BoundedText*>(userdata));
}

struct DownloadSink {
    std::FILE* file = nullptr;
    size_t written = 0;
    size_t limit = 0;
    bool overflow = false;
};

size_t downloadWrite(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* sink = static_cast<DownloadSink*>(userdata);
    size_t count = size * nmemb;
    if (count > sink->limit - std::min(sink->limit, sink->written)) {
        sink->overflow = true;
        return 0;
    }
    size_t done = std::fwrite(ptr, 1, count, sink->file);
    sink->written += done;
    return done;
}

// Methods whose request may be sent twice with the effect of one.
bool idempotent(RequestMethod method) {
    return method == RequestMethod::GET || method == RequestMethod::HEAD || method == RequestMethod::OPTIONS ||
           method == RequestMethod::PUT || method == RequestMethod::DELETE;
}

// A failure before libcurl sent anything: the request cannot have reached the server.
[[noreturn]] void throwTransportError(int code, const std::string& error) {
    throw TransportFailure(code, error, false);
}

// Sets one option; a refused option fails the transfer instead of letting it
// run with less than was asked for.
template <typename Value>
void setOption(CURL* curl, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(curl, option, value);
    if (result != CURLE_OK) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_setopt %d failed: %d", static_cast<int>(option), static_cast<int>(result));
        throwTransportError(static_cast<int>(result),
                            std::string("CURL request failed: ") + curl_easy_strerror(result));
    }
}

// The result of an option set through the handle's record.
void check(CURLcode result) {
    if (result != CURLE_OK) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_setopt failed: %d", static_cast<int>(result));
        throwTransportError(static_cast<int>(result),
                            std::string("CURL request failed: ") + curl_easy_strerror(result));
    }
}

std::string readBounded(const std::string& path, size_t limit) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    std::string text;
    if (!file) return text;
    char chunk[4096];
    size_t count = 0;
    while (text.size() < limit && (count = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        text.append(chunk, std::min(count, limit - text.size()));
    }
    return text;
}

}  // namespace

// All state of one transfer; released, in any outcome, when it goes out of scope.
struct HttpClient::Transfer {
    explicit Transfer(CurlHandlePool& handles) : pool(handles) {}
    ~Transfer() {
        // A thread cancelled inside curl_easy_perform unwinds through here
        // with the handle still in its transfer, which libcurl would refuse
        // to start again: that handle is closed, not kept.
        if (performing) {
            handle.reset();
        } else {
            pool.release(std::move(handle));
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* curl() const { return handle->get(); }

    CurlHandlePool& pool;
    const TransferSettings* settings = nullptr;
    // The request's header lines, each ending in a zero byte, and the list
    // libcurl reads them through: made once per transfer, with no copy per line.
    std::string headerLines;
    std::vector<curl_slist> headerList;
    std::unique_ptr<UploadFile> upload;
    FilePtr downloadFile;
    std::string url;
    std::string body;  // libcurl sends it from here without copying
    std::string headerTrace;
    std::string downloadPath;
    std::string interfaceName;
    size_t uploadBytes = 0;  // size of the file sent, for its time allowance
    bool fileContent = false;
    bool receiveFileContent = false;
    RequestMethod method = RequestMethod::GET;
    BoundedText responseBody;
    BoundedText responseHeaders;
    DownloadSink download;
    bool trace = false;           // level-6 records are written
    bool resendable = false;      // may be sent twice without harm
    bool offeredSession = false;  // the share may hold a TLS session for the server
    bool performing = false;      // inside curl_easy_perform
    // Last, so it goes back to the pool before the lists and files its
    // options point to are freed; the next transfer sets those options anew.
    CurlHandlePtr handle;
};

const std::string HttpClient::profileFolder = "/var/volatile/tmp/ZELTRUST";
const std::string HttpClient::profileName = "ZELTRUST";
const std::string HttpClient::DOWNLOAD_FILE_NAME = "/octet_stream";

#include "tarvex/zelconnector/http/HttpClientRoots.inc"

HttpClient::HttpClient()
    : hStdCurlSSL(nullptr), hStdCurlProfile(nullptr), lastInterface(InterfaceResolver::NO_INTERFACE) {
    // Thread-safe in the libcurl this library requires; the first client
    // made initialises it for the process.
    CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result != CURLE_OK) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_global_init failed to initialize %d", static_cast<int>(result));
    }
}

HttpClient::~HttpClient() {
    if (hStdCurlProfile != nullptr) {
        SSL_UnloadProfile(hStdCurlProfile);
    }
}

std::string HttpClient::trustedRoots() {
    std::string roots = zerossl_rsa_domain_secure_site_ca + amazon_root_ca1;
    long length = TRUST_GetOperatorRoot(nullptr, 0);
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        if (TRUST_GetOperatorRoot(buffer.data(), buffer.size()) == length) {
            std::string operatorRoot(buffer.data(), static_cast<size_t>(length));
            if (operatorRoot.find(PEM_BEGIN) != std::string::npos) {
                if (operatorRoot.back() != '\n') operatorRoot += '\n';
                return roots + operatorRoot;
            }
        }
    }
    ZEL_LOG(ZEL_LOG_WARN, "Operator root certificate not available");
    return roots;
}

void HttpClient::resetProfile() {
    if (hStdCurlProfile != nullptr) {
        SSL_UnloadProfile(hStdCurlProfile);
    }
    hStdCurlProfile = nullptr;
    hStdCurlSSL = nullptr;
    certificateFile_.clear();
    keyFile_.clear();
}

// The trusted roots and the client identity are handed to libcurl directly
// (CURLOPT_CAINFO_BLOB, CURLOPT_SSLCERT, CURLOPT_SSLKEY); no CA file is
// written, so nothing in a shared folder can add trust.
bool HttpClient::CreateHttpSSLProfile(const char* szSslProfile, int nAuth) {
    if (profileReady_.load(std::memory_order_acquire)) {
        return true;
    }
    // The platform keeps profiles by name for the whole process: clients of
    // several application paths set theirs up one at a time.
    std::mutex& platformProfiles = ForkLocks::single(ForkLocks::PLATFORM_PROFILES);
    std::lock_guard<std::mutex> setUp(profileLock_);
    if (profileReady_.load(std::memory_order_relaxed)) {
        return true;
    }
    std::lock_guard<std::mutex> named(platformProfiles);
    if (ssllib_open() != 0) {
        ZEL_LOG(ZEL_LOG_ERROR, "ssllib open fails");
        return false;
    }
    if (szSslProfile == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "ssl profile name is NULL");
        return false;
    }
    int nSSLError = 0;
    SSL_DeleteProfile(szSslProfile);
    hStdCurlProfile = SSL_NewProfile(szSslProfile, &nSSLError);
    if (hStdCurlProfile == nullptr) {
        ZEL_LOG(ZEL_LOG_ERROR, "NewProfile Creation Fails!!!");
        return false;
    }
    SSL_ProfileSetProtocol(hStdCurlProfile, PROFILE_PROTOCOL);
    SSL_ProfileSetCipher(hStdCurlProfile, PROFILE_CIPHERS, PROFILE_CIPHER_OPTIONS);
    trustedRoots_ = trustedRoots();

    if (nAuth == AUTH_CLIENT_CERTIFICATE) {
        SSL_PROFILE_HANDLE stored = SSL_LoadProfile(STORED_PROFILE);
        if (stored == nullptr) {
            ZEL_LOG(ZEL_LOG_ERROR, "Load profile fail");
            nSSLError = -1;
        } else {
            char keyFile[SSL_PROFILE_FILE_NAME_SIZE] = {0};
            char certFile[SSL_PROFILE_FILE_NAME_SIZE] = {0};
            int encrypted = 0;
            if ((nSSLError = SSL_ProfileGetKeyFile(stored, keyFile, &encrypted)) != 0) {
                ZEL_LOG(ZEL_LOG_ERROR, "Fail to get key file: %d", nSSLError);
            } else if ((nSSLError = SSL_ProfileSetKeyFile(hStdCurlProfile, keyFile, encrypted)) != 0) {
                ZEL_LOG(ZEL_LOG_ERROR, "Fail to set key file: %d", nSSLError);
            } else if ((nSSLError = SSL_ProfileGetCertificateFile(stored, certFile)) != 0) {
                ZEL_LOG(ZEL_LOG_ERROR, "Fail to get certificate file: %d", nSSLError);
            } else {
                nSSLError = SSL_ProfileSetCertificateFile(hStdCurlProfile, certFile);
            }
            if (nSSLError == 0) {
                keyFile_ = keyFile;
                certificateFile_ = certFile;
            }
        }
    } else if (nAuth != 1) {
        ZEL_LOG(ZEL_LOG_ERROR, "Unsupported Auth %d", nAuth);
        nSSLError = -1;
    }

    if (nSSLError != 0) {
        ZEL_LOG(ZEL_LOG_ERROR, "Create profile fail: %d", nSSLError);
        // A half-made profile is never used: the next call sets it up afresh.
        resetProfile();
        return false;
    }
    SSL_New(&hStdCurlSSL, hStdCurlProfile);
    profileReady_.store(true, std::memory_order_release);
    return true;
}

CURLcode HttpClient::ssl_ctx_callback(CURL* /*curl*/, void* /*ssl_ctx*/, void* /*userptr*/) { return CURLE_OK; }

// Every transfer is bound to the usable link; a handle from the pool carries
// no binding of its own, so the choice is made for each transfer.
std::string HttpClient::manageInterface() {
    const int previous = lastInterface.load();
    const int interface = InterfaceResolver::getInterface(previous);
    if (interface != previous && lastInterface.exchange(interface) != interface) {
        ZEL_LOG(ZEL_LOG_TRACE, "new interface: %d", interface);
    }
    return InterfaceResolver::getInterfaceName(interface);
}

size_t HttpClient::WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata) {
    size_t count = size * nmemb;
    static_cast<std::string*>(userdata)->append(ptr, count);
    return count;
}

size_t HttpClient::HeaderCallback(char* buffer, size_t size, size_t nitems, void* userdata) {
    size_t count = size * nitems;
    static_cast<std::string*>(userdata)->append(buffer, count);
    return count;
}

ResponseType HttpClient::classify(long statusCode) {
    if (statusCode >= 100 && statusCode <= 199) return ResponseType::Informational;
    if (statusCode >= 200 && statusCode <= 299) return ResponseType::Success;
    if (statusCode >= 300 && statusCode <= 399) return ResponseType::Redirection;
    if (statusCode >= 500 && statusCode <= 599) return ResponseType::ServerError;
    return ResponseType::ClientError;
}

std::map<std::string, std::string>* HttpClient::parseHeaders(const std::string& raw) {
    return response::HeaderBlock::parse(raw);
}

// Whatever the previous transfer on the handle set for its request is
// undone first: a body, an upload, a method or NOBODY never carries over.
void HttpClient::applyMethodAndBody(Transfer& transfer) {
    CurlHandle& handle = *transfer.handle;
    CURL* curl = handle.get();
    check(handle.clearRequestShape());
    if (transfer.method != RequestMethod::GET && transfer.method != RequestMethod::OPTIONS) {
        handle.shaped(transfer.fileContent && transfer.upload != nullptr);
    }
    bool sendsBody = true;
    switch (transfer.method) {
        case RequestMethod::POST:
            setOption(curl, CURLOPT_POST, 1L);
            break;
        case RequestMethod::PUT:
            setOption(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        case RequestMethod::DELETE:
            setOption(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            sendsBody = false;
            break;
        case RequestMethod::PATCH:
            setOption(curl, CURLOPT_CUSTOMREQUEST, "PATCH");
            break;
        case RequestMethod::HEAD:
            setOption(curl, CURLOPT_NOBODY, 1L);
            sendsBody = false;
            break;
        default:
            setOption(curl, CURLOPT_HTTPGET, 1L);
            sendsBody = false;
            break;
    }
    if (!sendsBody) return;
    if (transfer.body.empty()) {
        setOption(curl, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (transfer.fileContent) {
        if (!transfer.upload->attach(curl)) {
            throwTransportError(static_cast<int>(CURLE_BAD_FUNCTION_ARGUMENT), "CURL request failed: upload refused");
        }
    } else {
        setOption(curl, CURLOPT_POSTFIELDS, transfer.body.data());
        setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
    }
}

void HttpClient::applyResponseSinks(Transfer& transfer) {
    CURL* curl = transfer.curl();
    if (transfer.downloadFile) {
        transfer.download.file = transfer.downloadFile.get();
        transfer.download.limit = transfer.settings->limits.maxDownloadBytes;
        setOption(curl, CURLOPT_WRITEFUNCTION, downloadWrite);
        setOption(curl, CURLOPT_WRITEDATA, &transfer.download);
    } else {
        transfer.responseBody.limit = transfer.settings->limits.maxBodyBytes;
        setOption(curl, CURLOPT_WRITEFUNCTION, boundedBodyWrite);
        setOption(curl, CURLOPT_WRITEDATA, &transfer.responseBody);
    }
    transfer.responseHeaders.limit = transfer.settings->limits.maxHeaderBytes;
    setOption(curl, CURLOPT_HEADERDATA, &transfer.responseHeaders);
}

void HttpClient::prepare(Transfer& transfer, const Request& request) {
    transfer.url = request.url();
    transfer.body = request.body();
    transfer.method = request.method();
    transfer.resendable = idempotent(transfer.method);
    transfer.trace = ZEL_LOG_ENABLED(ZEL_LOG_TRACE);
    const Request::Headers* headers = request.headers();
    if (headers == nullptr) return;
    listHeaders(transfer, *headers);
    if (RetryPolicy::carriesIdempotencyKey(*headers)) transfer.resendable = true;
    auto contentType = headers->find(CONTENT_TYPE);
    auto accept = headers->find(ACCEPT);
    transfer.fileContent = contentType != headers->end() && contentType->second == OCTET_STREAM;
    transfer.receiveFileContent = accept != headers->end() && accept->second.find(OCTET_STREAM) != std::string::npos;
}

void HttpClient::listHeaders(Transfer& transfer, const Request::Headers& headers) {
    size_t bytes = 0;
    for (const auto& header : headers) bytes += header.first.size() + 2 + header.second.size() + 1;
    std::string& lines = transfer.headerLines;
    lines.reserve(bytes);  // not outgrown below: the list points into it
    std::vector<size_t> starts;
    starts.reserve(headers.size());
    for (const auto& header : headers) {
        starts.push_back(lines.size());
        lines.append(header.first).append(": ").append(header.second).push_back('\0');
    }
    std::vector<curl_slist>& list = transfer.headerList;
    list.resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        list[i].data = &lines[starts[i]];
        list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        if (transfer.trace) transfer.headerTrace.append(list[i].data).push_back('\n');
    }
}

void HttpClient::openFiles(Transfer& transfer) {
    const bool sendsBody = transfer.method == RequestMethod::POST || transfer.method == RequestMethod::PUT ||
                           transfer.method == RequestMethod::PATCH;
    if (sendsBody && transfer.fileContent && !transfer.body.empty()) {
        transfer.upload = UploadFile::open(transfer.body);
        if (!transfer.upload) {
            ZEL_LOG(ZEL_LOG_ERROR, "Could not open upload file %s", transfer.body.c_str());
            throwTransportError(-1, "Could not open upload file");
        }
        transfer.uploadBytes = static_cast<size_t>(transfer.upload->size());
    }
    if (transfer.receiveFileContent) {
        transfer.downloadPath = transfer.settings->downloadFolder + DOWNLOAD_FILE_NAME;
        transfer.downloadFile.reset(DownloadFile::create(transfer.downloadPath));
        if (!transfer.downloadFile) {
            ZEL_LOG(ZEL_LOG_ERROR, "Could not open download file %s", transfer.downloadPath.c_str());
            throwTransportError(-1, "Could not open download file");
        }
    }
}

void HttpClient::setConnectionReuse(bool enabled) {
    connectionReuse_ = enabled;
    if (!enabled) closeConnections();
}

void HttpClient::closeConnections() { pool_.clear(); }

// The set-up of the options that hold for every transfer: it changes when
// connections or TLS sessions stop (or start) being kept.
unsigned HttpClient::currentSetUp() const { return 1U | (connectionReuse_ ? 2U : 0U) | (sessionReuse_ ? 4U : 0U); }

// How connections, sessions and name lookups are kept, for every transfer
// of the set-up.
void HttpClient::applyReuseSetUp(CURL* curl, unsigned setUp) {
    if ((setUp & 2U) == 0) {
        setOption(curl, CURLOPT_FRESH_CONNECT, 1L);
        setOption(curl, CURLOPT_FORBID_REUSE, 1L);
        setOption(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        setOption(curl, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        return;
    }
    if (share_.handle() != nullptr) {
        setOption(curl, CURLOPT_SHARE, share_.handle());
    }
    if ((setUp & 4U) == 0) {
        setOption(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    setOption(curl, CURLOPT_MAXAGE_CONN, MAX_IDLE_SECONDS);
    setOption(curl, CURLOPT_MAXLIFETIME_CONN, MAX_CONNECTION_SECONDS);
}

void HttpClient::applyReuse(Transfer& transfer) {
    if ((transfer.handle->setUp() & 2U) == 0) return;  // every connection is fresh
    // libcurl sends a request once more on a new connection when a kept one
    // turns out to be closed before any answer. A request that must not
    // arrive twice therefore goes on a connection of its own, closed after it.
    check(transfer.handle->setFreshConnection(!transfer.resendable));
    transfer.offeredSession = (transfer.handle->setUp() & 4U) != 0 && sessionsIssued_;
}

// The connect limit, the stall rule and the exchange's total time, cut to
// what is left of the call it serves.
void HttpClient::applyTimeLimits(Transfer& transfer) {
    const TransferSettings& settings = *transfer.settings;
    const auto now = TransferDeadline::Clock::now();
    const auto deadline = settings.deadline != TransferDeadline::Clock::time_point::max()
                              ? settings.deadline
                              : now + std::chrono::milliseconds(settings.limits.callTimeoutMs);
    if (!TransferDeadline::apply(transfer.curl(), settings.limits, deadline, transfer.uploadBytes, now)) {
        throwTransportError(static_cast<int>(CURLE_BAD_FUNCTION_ARGUMENT), "CURL request failed: time limits refused");
    }
}

// What the server must prove and what the terminal presents, set once per
// handle. Each option is checked: a transfer never runs with less trust than
// asked for.
void HttpClient::applyTrust(CURL* curl) {
    setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    static const TlsPolicy tls(PROFILE_PROTOCOL, PROFILE_CIPHERS, PROFILE_CIPHER_OPTIONS);
    if (!tls.apply(curl)) {
        throwTransportError(-1, "CURL request failed: TLS settings refused");
    }
    // Not copied: the roots are set once and outlive every transfer of this client.
    curl_blob roots{const_cast<char*>(trustedRoots_.data()), trustedRoots_.size(), CURL_BLOB_NOCOPY};
    setOption(curl, CURLOPT_CAINFO_BLOB, &roots);
    setOption(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));  // no system roots beside ours
    setOption(curl, CURLOPT_SSLCERT, certificateFile_.c_str());
    setOption(curl, CURLOPT_SSLCERTTYPE, "PEM");
    setOption(curl, CURLOPT_SSLKEY, keyFile_.c_str());
    setOption(curl, CURLOPT_SSLKEYTYPE, "PEM");
}

// The way to the server: interface, proxy and reroutes of this transfer,
// each set when it differs from the previous transfer's on the handle.
void HttpClient::applyRoute(Transfer& transfer) {
    CurlHandle& handle = *transfer.handle;
    transfer.interfaceName = manageInterface();
    check(handle.setInterface(transfer.interfaceName));
    // Only the settings decide on a proxy: proxy variables of the process
    // environment are not consulted ("" turns them off).
    check(handle.setProxy(transfer.settings->proxy));
    check(handle.setConnectTo(transfer.settings->connectTo));
}

// Options that hold for every transfer of the handle's set-up: set when the
// handle is new or the set-up changed, kept from one transfer to the next.
void HttpClient::applySetUp(Transfer& transfer) {
    CurlHandle& handle = *transfer.handle;
    const unsigned setUp = currentSetUp();
    if (handle.setUp() == setUp) return;
    handle.reset();
    handle.unsettle();
    CURL* curl = handle.get();
    setOption(curl, CURLOPT_NOSIGNAL, 1L);
    applyTrust(curl);
    applyReuseSetUp(curl, setUp);
    setOption(curl, CURLOPT_HEADERFUNCTION, boundedHeaderWrite);
    handle.setUpFor(setUp);
}

void HttpClient::configure(Transfer& transfer) {
    CURL* curl = transfer.curl();
    // Until every option is set the handle's record may be wrong: a failure
    // on the way gives the handle back to be reset.
    transfer.handle->unsettle();
    applySetUp(transfer);
    applyRoute(transfer);
    applyReuse(transfer);
    setOption(curl, CURLOPT_URL, transfer.url.c_str());
    applyTimeLimits(transfer);
    applyMethodAndBody(transfer);
    setOption(curl, CURLOPT_HTTPHEADER, transfer.headerList.empty() ? nullptr : transfer.headerList.data());
    applyResponseSinks(transfer);
    transfer.handle->settle();
}

[[noreturn]] void HttpClient::failTransfer(Transfer& transfer, CURLcode result) {
    ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_perform return %d", static_cast<int>(result));
    long verifyResult = 0;
    if (result == CURLE_PEER_FAILED_VERIFICATION &&
        curl_easy_getinfo(transfer.curl(), CURLINFO_SSL_VERIFYRESULT, &verifyResult) == CURLE_OK) {
        DeviceClock::explainCertificateFailure(verifyResult);
    }
    std::string message = curl_easy_strerror(result);
    if (transfer.responseBody.overflow) {
        message += ": response body larger than " + std::to_string(transfer.responseBody.limit) + " bytes";
    } else if (transfer.download.overflow) {
        message += ": download larger than " + std::to_string(transfer.download.limit) + " bytes";
    } else if (transfer.responseHeaders.overflow) {
        message += ": response headers larger than " + std::to_string(transfer.responseHeaders.limit) + " bytes";
    }
    throw TransportFailure(static_cast<int>(result), "CURL request failed: " + message,
                           RetryPolicy::requestMayHaveReachedServer(transfer.curl(), result));
}

CURLcode HttpClient::perform(Transfer& transfer, const Request& request) {
    transfer.handle = pool_.acquire();
    if (!transfer.handle) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_init failed to initialize");
        throwTransportError(-1, "CURL is not initialized");
    }
    prepare(transfer, request);
    if (!CreateHttpSSLProfile(profileName.c_str(), AUTH_CLIENT_CERTIFICATE)) {
        throwTransportError(-1, "SSL profile not created");
    }
    openFiles(transfer);
    configure(transfer);

    if (transfer.trace) {
        ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform url: %s", transfer.url.c_str());
        ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform headers: %s",
                transfer.headerTrace.empty() ? "empty" : HeaderTrace::shown(transfer.headerTrace).c_str());
        ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform body: %s", transfer.body.empty() ? "empty" : transfer.body.c_str());
    }

    // The handle keeps its connection cache between uses, so this reuses a
    // connection the handle opened before.
    transfer.performing = true;
    const CURLcode result = curl_easy_perform(transfer.curl());
    transfer.performing = false;
    if (result == CURLE_OK && connectionReuse_ && sessionReuse_) sessionsIssued_ = true;
    return result;
}

Response* HttpClient::execute(const Request* request, const TransferSettings& settings) {
    if (request == nullptr) {
        throwTransportError(-1, "CURL request failed: no request");
    }
    for (bool retried = false;; retried = true) {
        Transfer transfer(pool_);
        transfer.settings = &settings;
        CURLcode result = perform(transfer, *request);
        // A server that cannot resume the TLS sessions it issued fails the
        // handshake instead of falling back to a full one. No request byte
        // has been sent then, so the transfer is repeated without sessions.
        if (result == CURLE_SSL_CONNECT_ERROR && transfer.offeredSession && !retried) {
            ZEL_LOG(ZEL_LOG_WARN, "TLS handshake with a kept session failed: sessions are no longer kept");
            sessionReuse_ = false;
            closeConnections();
            continue;
        }
        if (result != CURLE_OK) {
            failTransfer(transfer, result);
        }
        return finish(transfer);
    }
}

Response* HttpClient::finish(Transfer& transfer) {
    long responseCode = 0;
    curl_easy_getinfo(transfer.curl(), CURLINFO_RESPONSE_CODE, &responseCode);
    transfer.upload.reset();
    bool downloaded = static_cast<bool>(transfer.downloadFile);
    if (downloaded && std::fclose(transfer.downloadFile.release()) != 0) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not write download file %s", transfer.downloadPath.c_str());
        // The answer has arrived: the request reached the server.
        throw TransportFailure(static_cast<int>(CURLE_WRITE_ERROR),
                               std::string("CURL request failed: ") + curl_easy_strerror(CURLE_WRITE_ERROR), true);
    }
    // A reply may quote the credentials the request carried, which the
    // process need not hold (a caller's own header): they are hidden here.
    // Credential members and held credentials are hidden in every record by
    // LogRecord. Finding them takes a scan of the whole request, done only for
    // a trace that is written.
    std::vector<std::string> sent;
    const bool trace = transfer.trace;
    if (trace) {
        ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform return %d - %ld", 0, responseCode);
        sent = SecretMask::secretsIn(transfer.headerTrace + "\n" + transfer.body);
        ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform return headers %s",
                SecretMask::maskValues(HeaderTrace::shown(transfer.responseHeaders.text), sent).c_str());
    }

    ResponseType code = classify(responseCode);
    std::string body = std::move(transfer.responseBody.text);
    if (downloaded) {
        // A failed download carries the server's problem report, not a file.
        body = code == ResponseType::Success
                   ? transfer.downloadPath
                   : readBounded(transfer.downloadPath, transfer.settings->limits.maxBodyBytes);
    }
    if (trace) ZEL_LOG(ZEL_LOG_TRACE, "curl_easy_perform return body %s", SecretMask::maskValues(body, sent).c_str());
    // The header lines are parsed only when the map is read.
    return new Response(code, static_cast<int>(responseCode), std::move(body),
                        response::HeaderBlock(std::move(transfer.responseHeaders.text)));
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
