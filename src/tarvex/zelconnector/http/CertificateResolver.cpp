#include "tarvex/zelconnector/http/CertificateResolver.h"

#include "tarvex/zelconnector/Logging.h"
#include "tarvex/zelconnector/http/CurlHandles.h"
#include "zelplatform/x509lib.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

constexpr int AUTHORITY_INFO_ACCESS = 177;
constexpr int INFO_BUFFER_SIZE = 2048;
const std::string CA_ISSUERS_MARKER = "CA Issuers - URI:";
const std::string DEFAULT_FILE_NAME = "downloaded_cert.pem";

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
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    // An error page is no certificate: it ends the walk like any failed download.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    // The URL comes from a certificate: only web protocols may be followed.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, TRANSFER_TIMEOUT_SECONDS);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, cappedWrite);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &content);
    CURLcode res = curl_easy_perform(curl.get());
    curl.reset();
    if (res != CURLE_OK) {
        ZEL_LOG(ZEL_LOG_ERROR, "curl_easy_perform() failed: %s\n", curl_easy_strerror(res));
        return "";
    }

    size_t slash = url.rfind('/');
    std::string fileName = slash == std::string::npos ? DEFAULT_FILE_NAME : url.substr(slash + 1);
    std::string path = certificateFolderPath_ + "/" + fileName;
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) {
        ZEL_LOG(ZEL_LOG_ERROR, "Could not open file to write certificate: %s", path.c_str());
        return "";
    }
    file << content << "\n";
    file.close();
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
