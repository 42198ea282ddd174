/*
 * Builds a small P-256 certificate hierarchy in memory. makeRoot makes a self-signed CA, makeLeaf
 * makes a certificate signed by a CA given as PEM text, and writeFile stores either half where a
 * test needs a file. Both makers share newCert for the common fields and addExtension for X.509 v3
 * extensions, and both return certificate and key as PEM. OpenSSL objects live in unique_ptrs with
 * their free functions, and any failing OpenSSL step throws std::runtime_error through check.
 */
#include "TransportPki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace zeltest {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// Writes into a memory BIO and copies its buffer into the string before the BIO is freed, since
// BIO_get_mem_data only points into that buffer.
std::string pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// The key is written without a cipher or password, so the PEM holds it unencrypted.
std::string pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

CertPtr readCert(const std::string& text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "read certificate");
    return cert;
}

KeyPtr readKey(const std::string& text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

// The context names issuer and subject so that values such as "hash" and "keyid" can be computed
// from their keys. X509_add_ext stores its own copy, hence the free afterwards.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Serials start at 1001 and grow by one for each certificate made in this process, so certificates
// from one run do not share a serial.
long nextSerial() {
    static long serial = 1000;
    return ++serial;
}

CertPtr newCert(const std::string& commonName, EVP_PKEY* key) {
    CertPtr cert(X509_new());
    // Version value 2 means X.509 v3, the version that carries extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), nextSerial());
    // Valid from an hour ago until a year from now, so a new certificate is accepted at once even
    // when clocks differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zelconnector tests"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

}  // namespace

PemPair TransportPki::makeRoot(const std::string& commonName) {
    KeyPtr key = newKey();
    CertPtr cert = newCert(commonName, key.get());
    // Self-signed: the issuer name equals the subject name, and the certificate serves as its own
    // issuer in the extension context.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // This subject key identifier is what a leaf's authority key identifier (keyid) copies from
    // its issuer.
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign root");
    return {pem(cert.get()), pem(key.get())};
}

PemPair TransportPki::makeLeaf(const PemPair& issuer, const std::string& commonName,
                               const std::vector<std::string>& dnsNames, const std::string& caIssuersUrl) {
    CertPtr issuerCert = readCert(issuer.certificate);
    KeyPtr issuerKey = readKey(issuer.key);
    KeyPtr key = newKey();
    CertPtr cert = newCert(commonName, key.get());
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert.get()));
    addExtension(cert.get(), issuerCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), issuerCert.get(), NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(cert.get(), issuerCert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), issuerCert.get(), NID_authority_key_identifier, "keyid");
    if (!dnsNames.empty()) {
        std::string san;
        for (const std::string& dns : dnsNames) {
            san += (san.empty() ? "" : ",") +
                   std::string(dns.find_first_not_of("0123456789.") == std::string::npos ? "IP:" : "DNS:") + dns;
        }
        addExtension(cert.get(), issuerCert.get(), NID_subject_alt_name, san);
    }
    if (!caIssuersUrl.empty()) {
        addExtension(cert.get(), issuerCert.get(), NID_info_access, "caIssuers;URI:" + caIssuersUrl);
    }
    // Signed with the issuer's key, so the leaf verifies against the issuer's certificate.
    check(X509_sign(cert.get(), issuerKey.get(), EVP_sha256()) > 0, "sign leaf");
    return {pem(cert.get()), pem(key.get())};
}

void TransportPki::writeFile(const std::string& path, const std::string& text) {
    // Truncates any existing file and writes the bytes unchanged.
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    check(file.is_open(), "open file");
    file << text;
}

}  // namespace zeltest
