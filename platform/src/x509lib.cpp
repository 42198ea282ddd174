/*
 * Loads an X.509 certificate from a PEM or DER file into a heap handle that wraps OpenSSL's X509,
 * reads the printed text of one of its extensions into a caller's buffer, and frees both again.
 * X509_Load() makes the handle, X509_GetInfo() reads from it and X509_Unload() ends it.
 * extensionText() does the printing through a memory BIO.
 */
#include "zelplatform/x509lib.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

struct X509CertificateTag {
    X509* certificate;
};

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The text form of the extension with object number `nid`, as OpenSSL prints
// it: for Authority Information Access one line per location, such as
// "CA Issuers - URI:http://...".
bool extensionText(X509* certificate, int nid, std::string& out) {
    // Only the first extension with that number is read.
    int index = X509_get_ext_by_NID(certificate, nid, -1);
    if (index < 0) return false;
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The BIO is freed on every return by its unique_ptr.
    if (extension == nullptr || !bio || X509V3_EXT_print(bio.get(), extension, 0, 0) != 1) {
        return false;
    }
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    if (length < 0 || data == nullptr) return false;
    out.assign(data, static_cast<size_t>(length));
    return true;
}

}  // namespace

extern "C" X509_HANDLE X509_Load(const char* path) {
    if (path == nullptr) return nullptr;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return nullptr;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    if (certificate == nullptr) {
        // Issuer certificates published for download are often DER.
        std::rewind(file);
        // Without the rewind, the DER reader would start where the PEM attempt stopped.
        certificate = d2i_X509_fp(file, nullptr);
    }
    std::fclose(file);
    if (certificate == nullptr) return nullptr;
    return new X509CertificateTag{certificate};
}

extern "C" int X509_GetInfo(X509_HANDLE certificate, int selector, int id, char* buffer, int size) {
    if (certificate == nullptr || buffer == nullptr || size <= 0 || selector != X509_INFO_EXTENSION) {
        return -1;
    }
    std::string text;
    if (!extensionText(certificate->certificate, id, text)) {
        buffer[0] = '\0';
        return -1;
    }
    // Cut to size - 1 bytes to leave room for the zero: with a size of 10 and 25 bytes of text, 9
    // bytes are copied and 9 is returned.
    size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

extern "C" void X509_Unload(X509_HANDLE certificate) {
    if (certificate == nullptr) return;
    X509_free(certificate->certificate);
    delete certificate;
}
