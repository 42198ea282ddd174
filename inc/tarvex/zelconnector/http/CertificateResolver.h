#ifndef TARVEX_ZELCONNECTOR_HTTP_CERTIFICATERESOLVER_H
#define TARVEX_ZELCONNECTOR_HTTP_CERTIFICATERESOLVER_H

#include <cstddef>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Walks a certificate's issuer chain upwards by downloading each parent
// certificate named in its Authority Information Access "CA Issuers" entry.
// Downloads are made over HTTPS only, from servers that chain to the roots
// the HTTP client trusts, without following redirects; a download is stored
// only when it holds a certificate, as PEM, under a name made from the
// certificate's fingerprint ("issuer-<16 hex digits>.pem").
class CertificateResolver {
public:
    // A walk stops after this many downloads.
    static constexpr int MAX_CHAIN_STEPS = 10;
    // A downloaded certificate larger than this is refused.
    static constexpr size_t MAX_CERTIFICATE_BYTES = 64 * 1024;
    static constexpr long CONNECT_TIMEOUT_SECONDS = 30;
    static constexpr long TRANSFER_TIMEOUT_SECONDS = 120;

    explicit CertificateResolver(std::string certificateFolderPath);

    // The first "CA Issuers" URL of the certificate, or "". Throws
    // std::runtime_error when the file cannot be opened or loaded.
    std::string getParentCertificateUrl(std::string certificatePath);
    // The path of the stored certificate file, or "".
    std::string downloadCertificate(std::string url);
    // The path of the highest certificate reached.
    std::string resolveCertificateChain(std::string initialCertificatePath);

    static size_t WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata);

private:
    std::string certificateFolderPath_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
