#ifndef TARVEX_ZELCONNECTOR_HTTP_CERTIFICATERESOLVER_H
#define TARVEX_ZELCONNECTOR_HTTP_CERTIFICATERESOLVER_H

#include "tarvex/zelconnector/call/CallContext.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Walks a certificate's issuer chain upwards by downloading each parent
// certificate named in its Authority Information Access "CA Issuers" entry.
// Downloads are made over HTTPS only, from servers that chain to the roots
// the HTTP client trusts, without following redirects; a download is stored
// only when it holds a certificate, as PEM, under a name made from the
// certificate's fingerprint ("issuer-<16 hex digits>.pem"). Downloads go
// through the HTTP client like every exchange: its TLS policy, its network
// interface choice, and the proxy, reroutes and limits of the call's context.
class HttpClient;

class CertificateResolver {
public:
    // A walk stops after this many downloads.
    static constexpr int MAX_CHAIN_STEPS = 10;
    // A downloaded certificate larger than this is refused.
    static constexpr size_t MAX_CERTIFICATE_BYTES = 64 * 1024;
    static constexpr long CONNECT_TIMEOUT_SECONDS = 30;
    static constexpr long TRANSFER_TIMEOUT_SECONDS = 120;

    // The written design's constructor: downloads through a client of the
    // resolver's own, without a proxy, under the default limits.
    explicit CertificateResolver(std::string certificateFolderPath);
    // Downloads through the transport of the call's context, with its proxy
    // and reroutes, within the call's deadline.
    CertificateResolver(std::string certificateFolderPath, std::shared_ptr<CallContext> call);
    ~CertificateResolver();
    CertificateResolver(const CertificateResolver&) = delete;
    CertificateResolver& operator=(const CertificateResolver&) = delete;

    // The first "CA Issuers" URL of the certificate, or "". Throws
    // std::runtime_error when the file cannot be opened or loaded.
    std::string getParentCertificateUrl(std::string certificatePath);
    // The path of the stored certificate file, or "".
    std::string downloadCertificate(std::string url);
    // The path of the highest certificate reached.
    std::string resolveCertificateChain(std::string initialCertificatePath);

    // Kept because the written design names it; downloads collect their
    // bytes in the HTTP client.
    static size_t WriteCallback(char* ptr, size_t size, size_t nmemb, void* userdata);

private:
    // The answer's status and body; false when the transfer failed (logged).
    bool fetch(const std::string& url, long& status, std::string& body);

    std::string certificateFolderPath_;
    std::shared_ptr<CallContext> call_;      // null for the written design's constructor
    std::unique_ptr<HttpClient> ownClient_;  // made on first use when there is no call
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
