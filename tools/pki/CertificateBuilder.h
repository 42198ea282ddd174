// Certificates and keys made on the fly (EC P-256, SHA-256) for the platform simulator
// and the tests: self-signed roots, and leaves signed by them for servers, clients or
// both. Everything travels as PEM text.
#ifndef ZEL_PKI_CERTIFICATEBUILDER_H
#define ZEL_PKI_CERTIFICATEBUILDER_H

#include <string>
#include <vector>

namespace zelpki {

struct PemPair {
    std::string certificate;
    std::string key;
};

// The extended key usage of a leaf.
enum class Purpose {
    Server,
    Client,
    ServerAndClient
};

class CertificateBuilder {
public:
    // A self-signed CA certificate.
    static PemPair makeRoot(const std::string& commonName);
    // A certificate signed by `issuer`. `names` become subject alternative names (IP
    // entries for numeric IPv4 addresses, DNS entries otherwise); `caIssuersUrl`, when
    // not empty, an Authority Information Access "CA Issuers" entry. It is valid from
    // `validFromSeconds` from now (a day ago unless a test wants one not yet valid).
    static PemPair makeLeaf(const PemPair& issuer, const std::string& commonName,
                            const std::vector<std::string>& names = {}, const std::string& caIssuersUrl = "",
                            Purpose purpose = Purpose::ServerAndClient, long validFromSeconds = -24L * 3600);

    // Checks of stored PEM texts, for reuse: unreadable texts fail every check.
    // A CA certificate with its key.
    static bool isAuthority(const PemPair& pair);
    // A certificate with its key, signed by `issuer` and valid now.
    static bool isIssuedBy(const PemPair& pair, const std::string& issuerCertificate);
    // `certificate` names `host` among its subject alternative names.
    static bool coversHost(const std::string& certificate, const std::string& host);
};

}  // namespace zelpki

#endif
