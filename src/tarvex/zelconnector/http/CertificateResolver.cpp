/*
 * Walks a certificate chain upward. From a certificate file it reads the CA Issuers address in an
 * extension, downloads the issuer over HTTPS, and stores it in the certificate folder under a name
 * made from its SHA-256 fingerprint. It then repeats from the stored file. The walk stops at a
 * certificate with no issuer address, at an address already seen, at a failed download, or after
 * MAX_CHAIN_STEPS steps. It returns the last certificate path reached. Downloads use the call
 * context's transport and limits when there is a context; otherwise the resolver makes its own
 * client and keeps it.
 */
#include "tarvex/zelconnector/http/CertificateResolver.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zelplatform/x509lib.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

// The selector passed to X509_GetInfo together with X509_INFO_EXTENSION in
// getParentCertificateUrl.
constexpr int AUTHORITY_INFO_ACCESS = 177;
// Size of the buffer that X509_GetInfo writes the extension text into.
constexpr int INFO_BUFFER_SIZE = 2048;
const std::string CA_ISSUERS_MARKER = "CA Issuers - URI:";
const char* const FILE_PREFIX = "/issuer-";
const char* const FILE_SUFFIX = ".pem";
// Eight digest bytes become sixteen hex digits in the stored file name.
constexpr size_t NAME_DIGEST_BYTES = 8;

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The certificate in `data`, in PEM or DER form; null when it holds none.
X509Ptr parseCertificate(const std::string& data) {
    // PEM is tried first; if it yields nothing, the same bytes are parsed as DER. If the BIO
    // cannot be made, parsing goes straight to DER.
    BioPtr pem(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    X509Ptr certificate(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate) {
        // d2i_X509 advances der past what it parsed, so a local pointer is used and data stays
        // untouched.
        const auto* der = reinterpret_cast<const unsigned char*>(data.data());
        certificate.reset(d2i_X509(nullptr, &der, static_cast<long>(data.size())));
    }
    return certificate;
}

std::string pemOf(X509* certificate) {
    BioPtr out(BIO_new(BIO_s_mem()));
    // An empty string means the PEM form could not be produced.
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return "";
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    // BIO_get_mem_data points into the BIO's own memory, so the bytes are copied into the string
    // before the BIO is freed.
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : "";
}

// A name made of the certificate's own fingerprint: the same certificate is
// always stored under the same name, and nothing the server says chooses it.
std::string fileNameOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {0};
    unsigned int length = 0;
    // The name needs at least eight digest bytes; SHA-256 yields 32.
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1 || length < NAME_DIGEST_BYTES) return "";
    std::string name = FILE_PREFIX;
    char hex[3] = {0};
    for (size_t i = 0; i < NAME_DIGEST_BYTES; ++i) {
        // Each byte becomes two lowercase hex digits. Example: bytes 0x0a and 0xff add "0aff", so
        // the full name is "/issuer-", then 16 digits, then ".pem".
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        name += hex;
    }
    return name + FILE_SUFFIX;
}

// The URL comes from a certificate: it is fetched over HTTPS only. A URL
// without a scheme is taken as HTTPS; "" for any other scheme.
std::string httpsUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "https://" + url;
    return scheme == 5 && strncasecmp(url.c_str(), "https", 5) == 0 ? url : "";
}

// The limits of a download: the context's, within the resolver's own bounds.
void boundLimits(TransferLimits& limits) {
    // The body limit is always replaced by the resolver's own. Each timeout keeps the context's
    // value only when that value is smaller.
    limits.maxBodyBytes = CertificateResolver::MAX_CERTIFICATE_BYTES;
    limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, CertificateResolver::CONNECT_TIMEOUT_SECONDS * 1000);
    limits.exchangeTimeoutMs = std::min(limits.exchangeTimeoutMs, CertificateResolver::TRANSFER_TIMEOUT_SECONDS * 1000);
}

// libcurl's text for the failure, as the download log has always given it.
std::string failureText(const TransportFailure& failure) {
    // A non-negative code is a libcurl result and uses libcurl's text. Otherwise an "error" header
    // in the outcome supplies the text, and failing that the exception's message does.
    if (failure.code() >= 0) return curl_easy_strerror(static_cast<CURLcode>(failure.code()));
    const auto error = failure.outcome().headers.find("error");
    return error != failure.outcome().headers.end() ? error->second : failure.what();
}

}  // namespace

CertificateResolver::CertificateResolver(std::string certificateFolderPath)
    : CertificateResolver(std::move(certificateFolderPath), nullptr) {}

CertificateResolver::CertificateResolver(std::string certificateFolderPath, std::shared_ptr<CallContext> call)
    : certificateFolderPath_(std::move(certificateFolderPath)), call_(std::move(call)) {}

CertificateResolver::~CertificateResolver() = default;

// Appends every byte and returns the full count, so libcurl never sees a short write.
size_t CertificateResolver::WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata) {
    size_t count = size * nmemb;
    static_cast<std::string*>(userdata)->append(ptr, count);
    return count;
}

std::string CertificateResolver::getParentCertificateUrl(std::string certificatePath) {
    {
        // The file is opened first only to tell a missing or unreadable file apart from one that
        // X509_Load cannot parse; both cases throw.
        std::ifstream file(certificatePath);
        if (!file.is_open()) {
            throw std::runtime_error("Could not open certificate file: " + certificatePath);
        }
    }
    X509_HANDLE certificate = X509_Load(certificatePath.c_str());
    if (certificate == nullptr) {
        throw std::runtime_error("Could not load certificate: " + certificatePath);
    }
    char buffer[INFO_BUFFER_SIZE] = {0};
    int length = X509_GetInfo(certificate, X509_INFO_EXTENSION, AUTHORITY_INFO_ACCESS, buffer, INFO_BUFFER_SIZE);
    // The certificate is unloaded before the text is searched, since the buffer already holds
    // everything needed.
    X509_Unload(certificate);
    // A negative length yields "", which the walk treats as the top of the chain.
    if (length < 0) {
        return "";
    }
    std::string text(buffer, static_cast<size_t>(length));
    size_t marker = text.find(CA_ISSUERS_MARKER);
    if (marker == std::string::npos) {
        return "";
    }
    size_t start = marker + CA_ISSUERS_MARKER.size();
    size_t end = text.find('\n', start);
    // Example: "CA Issuers - URI:u1\nOCSP - URI:u2" returns "u1". Only the first CA Issuers entry
    // counts, and with no newline after it the rest of the text is returned.
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool CertificateResolver::fetch(const std::string& url, long& status, std::string& body) {
    // A refused scheme is logged with libcurl's text for an unsupported protocol, and no request
    // is made.
    const std::string https = httpsUrl(url);
    if (https.empty()) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_perform() failed: %s\n", curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        return false;
    }
    P720Context* context = call_ ? call_->context() : nullptr;
    // Without a context the default TransferSettings apply, still cut by boundLimits.
    TransferSettings settings = context != nullptr ? context->transferSettings() : TransferSettings();
    boundLimits(settings.limits);
    if (call_) settings.deadline = call_->deadline();
    std::shared_ptr<HttpTransport> transport;
    if (context != nullptr) {
        transport = context->transport();
    } else {
        if (!ownClient_) ownClient_ = std::make_unique<HttpClient>();
        // The aliasing constructor yields a shared_ptr that owns nothing and points at ownClient_,
        // which lives as long as the resolver.
        transport = std::shared_ptr<HttpTransport>(std::shared_ptr<HttpTransport>(), ownClient_.get());
    }
    try {
        const std::unique_ptr<request::Request> request(
            request::Request::Builder().url(https).method(request::RequestMethod::GET, "").build());
        const std::unique_ptr<response::Response> response(transport->execute(request.get(), settings));
        // Any status counts as a completed fetch here; downloadCertificate decides what to accept.
        status = response->statusCode();
        body = response->body();
        return true;
    } catch (const TransportFailure& failure) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_perform() failed: %s\n", failureText(failure).c_str());
        return false;
    }
}

std::string CertificateResolver::downloadCertificate(std::string url) {
    // Redirects are not followed and only a 2xx answer counts: an error page
    // or a redirect is no certificate and ends the walk like a failed download.
    long status = 0;
    std::string content;
    if (!fetch(url, status, content)) return "";
    // Example: status 200 or 204 passes the test, while 301 or 404 does not, and the body is not
    // parsed.
    const X509Ptr certificate = status / 100 == 2 ? parseCertificate(content) : nullptr;
    if (!certificate) {
        ZEL_LOG(ZEL_LOG_ERROR, "No certificate in the answer from %s (status %ld)", url.c_str(), status);
        return "";
    }
    const std::string name = fileNameOf(certificate.get());
    // The name already begins with "/", so it is appended to the folder path directly.
    std::string path = certificateFolderPath_ + name;
    // An empty name and a failed write both end this step with "".
    if (name.empty() || !AtomicFile::replace(path, pemOf(certificate.get()), AtomicFile::Mode::KEEP)) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not open file to write certificate: %s", path.c_str());
        return "";
    }
    return path;
}

std::string CertificateResolver::resolveCertificateChain(std::string initialCertificatePath) {
    // visited holds issuer addresses, not file paths, so a loop is found when an address comes
    // back.
    std::string current = std::move(initialCertificatePath);
    std::set<std::string> visited;
    for (int step = 0; step < MAX_CHAIN_STEPS; ++step) {
        std::string url = getParentCertificateUrl(current);
        if (url.empty()) {
            return current;
        }
        // insert reports false for an address already in the set.
        if (!visited.insert(url).second) {
            ZEL_LOG(ZEL_LOG_WARN, "Certificate chain leads back to %s", url.c_str());
            return current;
        }
        std::string downloaded = downloadCertificate(url);
        if (downloaded.empty()) {
            ZEL_LOG(ZEL_LOG_ERROR, "Failed to download parent certificate from URL: %s", url.c_str());
            return current;
        }
        // The stored parent becomes the certificate whose issuer is read next.
        current = downloaded;
    }
    // The last stored certificate is returned even when the step limit is reached.
    ZEL_LOG(ZEL_LOG_WARN, "Certificate chain longer than %d steps", MAX_CHAIN_STEPS);
    return current;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
