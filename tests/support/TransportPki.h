// Certificates and keys made on the fly for transport tests.
#ifndef ZEL_TESTS_TRANSPORTPKI_H
#define ZEL_TESTS_TRANSPORTPKI_H

#include <string>
#include <vector>

namespace zeltest {

struct PemPair {
    std::string certificate;
    std::string key;
};

class TransportPki {
public:
    // A self-signed CA certificate.
    static PemPair makeRoot(const std::string& commonName);
    // A certificate signed by `issuer`; `dnsNames` become subject alternative
    // names, `caIssuersUrl` (when not empty) an Authority Information Access
    // "CA Issuers" entry.
    static PemPair makeLeaf(const PemPair& issuer, const std::string& commonName,
                            const std::vector<std::string>& dnsNames = {}, const std::string& caIssuersUrl = "");
    static void writeFile(const std::string& path, const std::string& text);
};

}  // namespace zeltest

#endif
