#include "Pki.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zelsim {
namespace {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, ExtFree>;

class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot open lock file " + path + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) throw std::runtime_error("cannot lock " + path);
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

void makeDirs(const std::string& path, mode_t mode) {
    std::string partial;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        partial += part;
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create directory " + partial + ": " + std::strerror(errno));
        }
        partial += "/";
    }
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Writes through a temporary file and a rename, so readers never see half a file.
void writeFileAtomic(const std::string& path, const std::string& content, mode_t mode) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot rename " + tmp + ": " + std::strerror(errno));
    }
}

PkeyPtr generateKey() {
    PkeyPtr key(EVP_RSA_gen(2048));
    if (!key) throw std::runtime_error("RSA key generation failed");
    return key;
}

std::string pemOfKey(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot encode private key");
    }
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string pemOfCert(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) throw std::runtime_error("cannot encode certificate");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
}

X509Ptr loadCert(const std::string& path) {
    std::string pem;
    if (!readFile(path, pem)) return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

PkeyPtr loadKey(const std::string& path) {
    std::string pem;
    if (!readFile(path, pem)) return nullptr;
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
        throw std::runtime_error("cannot add certificate extension " + value);
    }
}

enum class CertKind {
    Authority,
    Server,
    Client
};

// `issuer`/`issuerKey` null means self-signed.
X509Ptr makeCert(EVP_PKEY* key, const std::string& commonName, CertKind kind, X509* issuer, EVP_PKEY* issuerKey,
                 const std::vector<std::string>& dnsNames) {
    X509Ptr cert(X509_new());
    if (!cert) throw std::runtime_error("X509_new failed");
    X509_set_version(cert.get(), 2);

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) throw std::runtime_error("random generator failed");
    serial[0] &= 0x7F;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()))) {
        throw std::runtime_error("cannot set certificate serial");
    }
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("ZEL Platform Simulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    switch (kind) {
        case CertKind::Authority:
            addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
            break;
        case CertKind::Server: {
            addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
            addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
            std::string san;
            for (const auto& dns : dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + dns;
            san += ",DNS:localhost,IP:127.0.0.1";
            addExtension(cert.get(), signer, NID_subject_alt_name, san);
            break;
        }
        case CertKind::Client:
            addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
            addExtension(cert.get(), signer, NID_ext_key_usage, "clientAuth");
            break;
    }
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) {
        throw std::runtime_error("cannot sign certificate " + commonName);
    }
    return cert;
}

bool keyMatches(X509* cert, EVP_PKEY* key) { return X509_check_private_key(cert, key) == 1; }

bool issuedBy(X509* cert, X509* ca, EVP_PKEY* caKey) {
    if (X509_check_issued(ca, cert) != X509_V_OK) return false;
    if (X509_verify(cert, caKey) != 1) return false;
    return X509_cmp_timeframe(nullptr, X509_get0_notBefore(cert), X509_get0_notAfter(cert)) == 0;
}

}  // namespace

Pki::Pki(std::string dir, std::string environment, std::string domain)
    : dir_(std::move(dir)), environment_(std::move(environment)), domain_(std::move(domain)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

std::string Pki::apiHost() const { return "api." + environment_ + "." + domain_; }
std::string Pki::authHost() const { return "auth." + environment_ + "." + domain_; }

void Pki::ensure() {
    makeDirs(dir_, 0700);
    FileLock lock(dir_ + "/.lock");

    X509Ptr caCert = loadCert(caCertPath());
    PkeyPtr caKey = loadKey(caKeyPath());
    bool caNew = false;
    if (!caCert || !caKey || !keyMatches(caCert.get(), caKey.get()) || X509_check_ca(caCert.get()) == 0) {
        caKey = generateKey();
        caCert = makeCert(caKey.get(), "ZEL Platform Simulator CA", CertKind::Authority, nullptr, nullptr, {});
        writeFileAtomic(caKeyPath(), pemOfKey(caKey.get()), 0600);
        writeFileAtomic(caCertPath(), pemOfCert(caCert.get()), 0644);
        caNew = true;
    }

    X509Ptr serverCert = caNew ? nullptr : loadCert(serverCertPath());
    PkeyPtr serverKey = caNew ? nullptr : loadKey(serverKeyPath());
    const std::vector<std::string> hosts = {apiHost(), authHost()};
    bool serverUsable = serverCert && serverKey && keyMatches(serverCert.get(), serverKey.get()) &&
                        issuedBy(serverCert.get(), caCert.get(), caKey.get());
    for (const auto& host : hosts) {
        if (serverUsable && X509_check_host(serverCert.get(), host.c_str(), host.size(), 0, nullptr) != 1) {
            serverUsable = false;
        }
    }
    if (!serverUsable) {
        serverKey = generateKey();
        serverCert = makeCert(serverKey.get(), apiHost(), CertKind::Server, caCert.get(), caKey.get(), hosts);
        writeFileAtomic(serverKeyPath(), pemOfKey(serverKey.get()), 0600);
        writeFileAtomic(serverCertPath(), pemOfCert(serverCert.get()), 0644);
    }

    X509Ptr clientCert = caNew ? nullptr : loadCert(clientCertPath());
    PkeyPtr clientKey = caNew ? nullptr : loadKey(clientKeyPath());
    if (!clientCert || !clientKey || !keyMatches(clientCert.get(), clientKey.get()) ||
        !issuedBy(clientCert.get(), caCert.get(), caKey.get())) {
        clientKey = generateKey();
        clientCert = makeCert(clientKey.get(), "zel-terminal-sim", CertKind::Client, caCert.get(), caKey.get(), {});
        writeFileAtomic(clientKeyPath(), pemOfKey(clientKey.get()), 0600);
        writeFileAtomic(clientCertPath(), pemOfCert(clientCert.get()), 0644);
    }

    writePlatformDir();
}

void Pki::writePlatformDir() const {
    const std::string platform = platformDir();
    makeDirs(platform + "/profiles/VALTRUST", 0700);
    makeDirs(platform + "/trust", 0700);
    std::string pem;
    auto copy = [&](const std::string& from, const std::string& to, mode_t mode) {
        if (!readFile(from, pem)) throw std::runtime_error("cannot read " + from);
        std::string existing;
        struct stat st {};
        if (readFile(to, existing) && existing == pem && ::stat(to.c_str(), &st) == 0 && (st.st_mode & 0777) == mode) {
            return;
        }
        writeFileAtomic(to, pem, mode);
    };
    copy(clientCertPath(), platform + "/profiles/VALTRUST/cert.pem", 0644);
    copy(clientKeyPath(), platform + "/profiles/VALTRUST/key.pem", 0600);
    copy(caCertPath(), platform + "/trust/operator-root.pem", 0644);
    const std::string links = "{\"eth0\":\"down\",\"wlan0\":\"down\",\"pcl0\":\"down\",\"gprs0\":\"down\"}\n";
    std::string existing;
    if (!readFile(platform + "/links.json", existing) || existing != links) {
        writeFileAtomic(platform + "/links.json", links, 0644);
    }
}

}  // namespace zelsim
