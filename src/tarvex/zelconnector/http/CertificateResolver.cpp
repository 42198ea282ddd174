#include "tarvex/zelconnector/http/CertificateResolver.h"

#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/curl/CurlHandles.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zelplatform/x509lib.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

constexpr int AUTHORITY_INFO_ACCESS = 177;
constexpr int INFO_BUFFER_SIZE = 2048;
const std::string CA_ISSUERS_MARKER = "CA Issuers - URI:";
const char* const FILE_PREFIX = "/issuer-";
const char* const FILE_SUFFIX = ".pem";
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
    BioPtr pem(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    X509Ptr certificate(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate) {
        const auto* der = reinterpret_cast<const unsigned char*>(data.data());
        certificate.reset(d2i_X509(nullptr, &der, static_cast<long>(data.size())));
    }
    return certificate;
}

std::string pemOf(X509* certificate) {
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return "";
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : "";
}

// A name made of the certificate's own fingerprint: the same certificate is
// always stored under the same name, and nothing the server says chooses it.
std::string fileNameOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {0};
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1 || length < NAME_DIGEST_BYTES) return "";
    std::string name = FILE_PREFIX;
    char hex[3] = {0};
    for (size_t i = 0; i < NAME_DIGEST_BYTES; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", digest[i]);
        name += hex;
    }
    return name + FILE_SUFFIX;
}

// Collects at most MAX_CERTIFICATE_BYTES; a larger body ends the transfer.
size_t cappedWrite(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* text = static_cast<std::string*>(userdata);
    size_t count = size * nmemb;
    if (text->size() + count > CertificateResolver::MAX_CERTIFICATE_BYTES) {
        return 0;
    }
    return CertificateResolver::WriteCallback(ptr, size, nmemb, userdata);
}

}  // namespace

CertificateResolver::CertificateResolver(std::string certificateFolderPath)
    : certificateFolderPath_(std::move(certificateFolderPath)) {}

size_t CertificateResolver::WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata) {
    size_t count = size * nmemb;
    static_cast<std::string*>(userdata)->append(ptr, count);
    return count;
}

std::string CertificateResolver::getParentCertificateUrl(std::string certificatePath) {
    {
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
    X509_Unload(certificate);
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
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CertificateResolver::downloadCertificate(std::string url) {
    CurlEasyPtr curl(curl_easy_init());
    if (!curl) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not initialize curl");
        return "";
    }
    std::string content;
    // The URL comes from a certificate: it is fetched only over HTTPS from a
    // server that chains to the roots the library trusts, and not followed
    // elsewhere.
    const std::string roots = HttpClient::trustedRoots();
    curl_blob rootsBlob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    CURL* handle = curl.get();
    // Every option is checked: a download never runs with less trust than asked for.
    const bool configured = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_DEFAULT_PROTOCOL, "https") == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &rootsBlob) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK &&
                            // An error page or a redirect is no certificate: it ends the walk like any failed download.
                            curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_TIMEOUT, TRANSFER_TIMEOUT_SECONDS) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, cappedWrite) == CURLE_OK &&
                            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &content) == CURLE_OK;
    if (!configured) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not configure the download of %s", url.c_str());
        return "";
    }
    CURLcode res = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl.reset();
    if (res != CURLE_OK) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_perform() failed: %s\n", curl_easy_strerror(res));
        return "";
    }
    const X509Ptr certificate = status / 100 == 2 ? parseCertificate(content) : nullptr;
    if (!certificate) {
        ZEL_LOG(ZEL_LOG_ERROR, "No certificate in the answer from %s (status %ld)", url.c_str(), status);
        return "";
    }
    const std::string name = fileNameOf(certificate.get());
    std::string path = certificateFolderPath_ + name;
    if (name.empty() || !AtomicFile::replace(path, pemOf(certificate.get()), AtomicFile::Mode::KEEP)) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not open file to write certificate: %s", path.c_str());
        return "";
    }
    return path;
}

std::string CertificateResolver::resolveCertificateChain(std::string initialCertificatePath) {
    std::string current = std::move(initialCertificatePath);
    std::set<std::string> visited;
    for (int step = 0; step < MAX_CHAIN_STEPS; ++step) {
        std::string url = getParentCertificateUrl(current);
        if (url.empty()) {
            return current;
        }
        if (!visited.insert(url).second) {
            ZEL_LOG(ZEL_LOG_WARN, "Certificate chain leads back to %s", url.c_str());
            return current;
        }
        std::string downloaded = downloadCertificate(url);
        if (downloaded.empty()) {
            ZEL_LOG(ZEL_LOG_ERROR, "Failed to download parent certificate from URL: %s", url.c_str());
            return current;
        }
        current = downloaded;
    }
    ZEL_LOG(ZEL_LOG_WARN, "Certificate chain longer than %d steps", MAX_CHAIN_STEPS);
    return current;
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
