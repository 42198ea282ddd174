/*
 * Creates and keeps current a self-made CA, a server leaf for the api and auth hosts and a client
 * leaf, stored as PEM pairs under one directory. Afterwards it mirrors the client pair and the CA
 * certificate into the platform directory, with a links file. ensure() serialises the work across
 * processes with an exclusive flock on dir/.lock, reads what exists and regenerates only the
 * pieces that no longer fit. A new CA forces both leaves to be reissued. Each file goes through a
 * temporary copy and a rename, so its target is replaced in one step.
 */
#include "Pki.h"

#include "CertificateBuilder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelsim {
namespace {

using zelpki::CertificateBuilder;
using zelpki::PemPair;
using zelpki::Purpose;

class FileLock {
public:
    // Blocks until the exclusive lock is granted, retrying when a signal interrupts the wait; the
    // lock lasts until the destructor unlocks and closes the descriptor.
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

// Creates each prefix of the path in turn: for "/a/b" it tries "/a", then "/a/b". Directories that
// already exist are accepted, and empty segments from doubled slashes are skipped.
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

// Returns false only when the file cannot be opened; the content is read as raw bytes.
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
    // The pid suffix keeps two processes that write the same target from sharing one temporary
    // name.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
    ::fchmod(fd, mode);
    // Loops because write may store fewer bytes than asked; EINTR retries without advancing.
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
    // On failure the temporary file is removed, so none is left beside the target.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot rename " + tmp + ": " + std::strerror(errno));
    }
}

// Both texts, empty where a file is missing.
PemPair readPair(const std::string& certificatePath, const std::string& keyPath) {
    PemPair pair;
    readFile(certificatePath, pair.certificate);
    readFile(keyPath, pair.key);
    return pair;
}

// The key is replaced before the certificate, so a certificate on disk is never newer than its
// key.
void writePair(const PemPair& pair, const std::string& certificatePath, const std::string& keyPath) {
    writeFileAtomic(keyPath, pair.key, 0600);
    writeFileAtomic(certificatePath, pair.certificate, 0644);
}

}  // namespace

// Trailing slashes are stripped so joins with "/" do not double them; a lone "/" is kept.
Pki::Pki(std::string dir, std::string environment, std::string domain)
    : dir_(std::move(dir)), environment_(std::move(environment)), domain_(std::move(domain)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
}

// For environment "test" and domain "example.org" this gives api.test.example.org.
std::string Pki::apiHost() const { return "api." + environment_ + "." + domain_; }
std::string Pki::authHost() const { return "auth." + environment_ + "." + domain_; }

void Pki::ensure() {
    // The directory must exist before the lock file inside it can be opened.
    makeDirs(dir_, 0700);
    FileLock lock(dir_ + "/.lock");

    PemPair ca = readPair(caCertPath(), caKeyPath());
    // When isAuthority rejects what was read, a new root is made and written, and everything below
    // it is reissued.
    const bool caNew = !CertificateBuilder::isAuthority(ca);
    if (caNew) {
        ca = CertificateBuilder::makeRoot("ZEL Platform Simulator CA");
        writePair(ca, caCertPath(), caKeyPath());
    }

    const PemPair server = readPair(serverCertPath(), serverKeyPath());
    // A new CA invalidates any existing server leaf; otherwise the leaf is kept only while it
    // chains to the CA and names both service hosts.
    const bool serverUsable = !caNew && CertificateBuilder::isIssuedBy(server, ca.certificate) &&
                              CertificateBuilder::coversHost(server.certificate, apiHost()) &&
                              CertificateBuilder::coversHost(server.certificate, authHost());
    if (!serverUsable) {
        // The reissued leaf also names localhost and 127.0.0.1.
        writePair(CertificateBuilder::makeLeaf(ca, apiHost(), {apiHost(), authHost(), "localhost", "127.0.0.1"}, "",
                                               Purpose::Server),
                  serverCertPath(), serverKeyPath());
    }

    const PemPair client = readPair(clientCertPath(), clientKeyPath());
    // The client leaf is checked only for its issuer, not for any host name.
    if (caNew || !CertificateBuilder::isIssuedBy(client, ca.certificate)) {
        writePair(CertificateBuilder::makeLeaf(ca, "zel-terminal-sim", {}, "", Purpose::Client), clientCertPath(),
                  clientKeyPath());
    }

    // The platform copies are refreshed on every call, even when nothing was regenerated, so they
    // follow the current pairs.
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
        // The write is skipped only when both bytes and permission bits already match, so a copy
        // with the right text but a looser mode is rewritten with the tighter one.
        if (readFile(to, existing) && existing == pem && ::stat(to.c_str(), &st) == 0 && (st.st_mode & 0777) == mode) {
            return;
        }
        writeFileAtomic(to, pem, mode);
    };
    copy(clientCertPath(), platform + "/profiles/VALTRUST/cert.pem", 0644);
    copy(clientKeyPath(), platform + "/profiles/VALTRUST/key.pem", 0600);
    copy(caCertPath(), platform + "/trust/operator-root.pem", 0644);
    // Every interface is reported down, and the file is rewritten only when its text differs.
    const std::string links = "{\"eth0\":\"down\",\"wlan0\":\"down\",\"pcl0\":\"down\",\"gprs0\":\"down\"}\n";
    std::string existing;
    if (!readFile(platform + "/links.json", existing) || existing != links) {
        writeFileAtomic(platform + "/links.json", links, 0644);
    }
}

}  // namespace zelsim
