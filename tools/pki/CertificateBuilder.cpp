/*
 * Builds and checks certificate material with OpenSSL: P-256 key pairs, a self-signed root
 * authority, and leaf certificates signed by an issuer given as a PEM certificate and key. Every
 * value passed in or returned is PEM text; each method parses what it needs into OpenSSL objects
 * held by unique_ptr deleters, so they are freed on every path, including the runtime_error that
 * check throws on any failed step of building. makeLeaf needs an issuer from makeRoot or an
 * equally complete pair, because its authority key identifier is read from the issuer. The query
 * methods isAuthority, isIssuedBy and coversHost return false when their input cannot be parsed.
 */
#include "CertificateBuilder.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace zelpki {

namespace {

// Deleters that let unique_ptr free each OpenSSL object when a check throws partway through a
// build.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ExtensionFree>;
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;

// Every failure message starts with "certificate builder: " and then names the step that failed.
void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("certificate builder: " + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The memory BIO's data is not NUL-terminated, so the returned length bounds the copy, and the
// copy is made before the BIO is freed.
std::string pemText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return {data, static_cast<size_t>(length)};
}

std::string pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    return pemText(bio.get());
}

std::string pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    return pemText(bio.get());
}

// Null when `text` holds no certificate.
CertPtr readCert(const std::string& text) {
    // The BIO reads directly from `text`, which outlives it here; a failure to create it yields
    // null, like text without a certificate.
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Null when `text` holds no private key.
KeyPtr readKey(const std::string& text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The context names issuer and subject so that "hash" can derive the subject key identifier from
// the subject's key and "keyid:always" can read the issuer's identifier; with no config database,
// values cannot refer to config sections.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    check(extension && X509_add_ext(cert, extension.get(), -1) == 1, "extension " + value);
}

// A random positive serial of 16 bytes: certificates made by several processes never share one.
void setSerial(X509* cert) {
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "random serial");
    // Clearing the top bit keeps the 16 bytes from being read as a negative number.
    serial[0] &= 0x7F;
    const BignumPtr number(BN_bin2bn(serial, sizeof serial, nullptr));
    check(number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) != nullptr, "serial");
}

// Valid from `validFromSeconds` from now (by default a day ago: clocks of test
// machines drift) for ten years.
CertPtr newCert(const std::string& commonName, EVP_PKEY* key, long validFromSeconds = -24L * 3600) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "new certificate");
    // Version value 2 is X.509 v3, which the extensions added later require.
    X509_set_version(cert.get(), 2);
    setSerial(cert.get());
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFromSeconds);
    // notAfter counts from now, not from notBefore, so the certificate ends ten years from
    // creation; the issuer name and the signature are left to the caller.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("ZEL Platform Simulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

bool isIpv4(const std::string& name) { return name.find_first_not_of("0123456789.") == std::string::npos; }

std::string alternativeNames(const std::vector<std::string>& names) {
    std::string san;
    for (const std::string& name : names)
        san += (san.empty() ? "" : ",") + std::string(isIpv4(name) ? "IP:" : "DNS:") + name;
    return san;
}

const char* extendedKeyUsage(Purpose purpose) {
    switch (purpose) {
        case Purpose::Server:
            return "serverAuth";
        case Purpose::Client:
            return "clientAuth";
        case Purpose::ServerAndClient:
            break;
    }
    // ServerAndClient, and any value outside the enum, get both usages.
    return "serverAuth,clientAuth";
}

}  // namespace

PemPair CertificateBuilder::makeRoot(const std::string& commonName) {
    const KeyPtr key = newKey();
    const CertPtr cert = newCert(commonName, key.get());
    // A root is its own issuer: its issuer name is its subject, its extensions use itself as the
    // issuer, and its own key signs it.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign root " + commonName);
    return {pem(cert.get()), pem(key.get())};
}

PemPair CertificateBuilder::makeLeaf(const PemPair& issuer, const std::string& commonName,
                                     const std::vector<std::string>& names, const std::string& caIssuersUrl,
                                     Purpose purpose, long validFromSeconds) {
    const CertPtr issuerCert = readCert(issuer.certificate);
    const KeyPtr issuerKey = readKey(issuer.key);
    // Both halves must parse before any new key is generated.
    check(issuerCert && issuerKey, "unreadable issuer");
    const KeyPtr key = newKey();
    const CertPtr cert = newCert(commonName, key.get(), validFromSeconds);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert.get()));
    addExtension(cert.get(), issuerCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), issuerCert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), issuerCert.get(), NID_ext_key_usage, extendedKeyUsage(purpose));
    addExtension(cert.get(), issuerCert.get(), NID_subject_key_identifier, "hash");
    // keyid:always takes the issuer's subject key identifier and fails if the issuer has none;
    // makeRoot adds one.
    addExtension(cert.get(), issuerCert.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.empty()) addExtension(cert.get(), issuerCert.get(), NID_subject_alt_name, alternativeNames(names));
    if (!caIssuersUrl.empty()) {
        addExtension(cert.get(), issuerCert.get(), NID_info_access, "caIssuers;URI:" + caIssuersUrl);
    }
    check(X509_sign(cert.get(), issuerKey.get(), EVP_sha256()) > 0, "sign leaf " + commonName);
    return {pem(cert.get()), pem(key.get())};
}

bool CertificateBuilder::isAuthority(const PemPair& pair) {
    const CertPtr cert = readCert(pair.certificate);
    const KeyPtr key = readKey(pair.key);
    // True only when the key belongs to the certificate and X509_check_ca finds the certificate
    // usable as an authority.
    return cert && key && X509_check_private_key(cert.get(), key.get()) == 1 && X509_check_ca(cert.get()) != 0;
}

bool CertificateBuilder::isIssuedBy(const PemPair& pair, const std::string& issuerCertificate) {
    const CertPtr cert = readCert(pair.certificate);
    const KeyPtr key = readKey(pair.key);
    const CertPtr issuer = readCert(issuerCertificate);
    // The key must match its certificate; then X509_check_issued compares names and key
    // identifiers, X509_verify checks the signature with the issuer's public key, and the validity
    // window is tested against the current time.
    if (!cert || !key || !issuer || X509_check_private_key(cert.get(), key.get()) != 1) return false;
    if (X509_check_issued(issuer.get(), cert.get()) != X509_V_OK) return false;
    if (X509_verify(cert.get(), X509_get0_pubkey(issuer.get())) != 1) return false;
    // X509_cmp_timeframe with no parameters uses the current time and returns 0 only when it falls
    // between notBefore and notAfter; a certificate made with a future validFromSeconds fails here
    // until that time comes.
    return X509_cmp_timeframe(nullptr, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get())) == 0;
}

bool CertificateBuilder::coversHost(const std::string& certificate, const std::string& host) {
    const CertPtr cert = readCert(certificate);
    // Flags 0 use OpenSSL's default matching rules for the host, which include wildcard names; the
    // result is true only when X509_check_host returns 1.
    return cert && X509_check_host(cert.get(), host.c_str(), host.size(), 0, nullptr) == 1;
}

}  // namespace zelpki
