/*
 * Keeps named TLS profiles in a process-wide registry and gives them to C callers through opaque
 * handles that are registry ids. Profiles are made in memory by SSL_NewProfile() or read from
 * profiles/<name>/ under the settings directory by SSL_LoadProfile(). The setters and getters then
 * find them by handle under the registry lock, which is one of the fork locks. SSL_New() hands out
 * a session id from the same counter as profile ids, and keeps it in the profile so that repeated
 * calls return the same one. Once a profile is deleted or unloaded, every call on its handle
 * returns SSL_ERR_HANDLE.
 */
#include "zelplatform/ssllib.h"

#include "fork_locks.h"
#include "settings_dir.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Profile {
    std::string name;
    int protocol = 0;
    int ciphers = 0;
    int options = 0;
    std::vector<std::string> caFiles;
    std::string keyFile;
    // 1 when the key is taken as encrypted; set by the caller, or for a stored profile by looking
    // for "ENCRYPTED" in the key's text.
    int keyEncrypted = 0;
    std::string certificateFile;
    uintptr_t session = 0;  // id of the bound session handle, 0 for none
    bool stored = false;    // loaded from the settings directory
};

// Handles are ids, never addresses: a stale handle finds nothing instead of
// freed memory, and ids are not reused.
class Registry {
public:
    std::mutex& lock = zelplatform::forkLock(zelplatform::ForkLock::Profiles);
    std::map<uintptr_t, std::unique_ptr<Profile>> profiles;
    // Shared by profile ids and session ids and only ever incremented, so no two handles of either
    // kind are equal.
    uintptr_t nextId = 1;

    Profile* find(SSL_PROFILE_HANDLE handle) {
        auto it = profiles.find(reinterpret_cast<uintptr_t>(handle));
        return it != profiles.end() ? it->second.get() : nullptr;
    }

    // A linear search. Names stay unique because SSL_NewProfile refuses a taken name and
    // SSL_LoadProfile reuses the entry it finds. Returns 0, which is never a valid id, when
    // nothing matches.
    uintptr_t findByName(const std::string& name) const {
        for (const auto& entry : profiles) {
            if (entry.second->name == name) return entry.first;
        }
        return 0;
    }

    SSL_PROFILE_HANDLE add(std::unique_ptr<Profile> profile) {
        uintptr_t id = nextId++;
        profiles.emplace(id, std::move(profile));
        return reinterpret_cast<SSL_PROFILE_HANDLE>(id);
    }
};

Registry& registry() {
    static Registry* instance = new Registry();  // outlives every static destructor
    return *instance;
}

bool validName(const char* name) {
    // Takes a name of 1 to 64 bytes: "abc" passes, while "" and a 65-byte name fail.
    if (name == nullptr || *name == '\0' || std::strlen(name) > 64) return false;
    // A profile name is also a directory name: keep it to one plain component.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strchr(name, '/') == nullptr;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool holdsCertificate(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    // Only the first PEM certificate in the file is parsed; the file counts when that one parses.
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    bool ok = certificate != nullptr;
    X509_free(certificate);
    return ok;
}

bool keyIsEncrypted(const std::string& path) {
    std::string text;
    if (!zelplatform::readSmallFile(path, 64 * 1024, text)) return false;
    // A text match only: a key file that cannot be read, or is over 64 KiB, counts as not
    // encrypted.
    return text.find("ENCRYPTED") != std::string::npos;
}

int copyName(const std::string& value, char* out) {
    // The name and its terminating zero must fit in SSL_PROFILE_FILE_NAME_SIZE bytes, so a name of
    // exactly that length is refused.
    if (value.size() >= SSL_PROFILE_FILE_NAME_SIZE) return SSL_ERR_TOO_LONG;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return SSL_OK;
}

}  // namespace

extern "C" int ssllib_open(void) { return SSL_OK; }

extern "C" int SSL_DeleteProfile(const char* name) {
    if (!validName(name)) return SSL_ERR_ARGUMENT;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Erasing the entry makes every handle to it stale; the files on disk are left alone.
    uintptr_t id = r.findByName(name);
    if (id == 0) return SSL_ERR_NOT_FOUND;
    r.profiles.erase(id);
    return SSL_OK;
}

extern "C" SSL_PROFILE_HANDLE SSL_NewProfile(const char* name, int* error) {
    int status = SSL_OK;
    SSL_PROFILE_HANDLE handle = nullptr;
    if (!validName(name)) {
        status = SSL_ERR_ARGUMENT;
    } else {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Any entry with the name blocks a new one, whether it was made in memory or loaded from
        // disk.
        if (r.findByName(name) != 0) {
            status = SSL_ERR_EXISTS;
        } else {
            auto profile = std::make_unique<Profile>();
            profile->name = name;
            handle = r.add(std::move(profile));
        }
    }
    // On failure the handle is null and *error says why; `error` may be null.
    if (error != nullptr) *error = status;
    return handle;
}

// A stored profile is read from disk on every load, so a changed or removed
// identity takes effect at the next load.
extern "C" SSL_PROFILE_HANDLE SSL_LoadProfile(const char* name) {
    if (!validName(name)) return nullptr;
    const std::string dir = zelplatform::settingsDirectory() + "/profiles/" + name;
    const std::string certificateFile = dir + "/cert.pem";
    const std::string keyFile = dir + "/key.pem";
    // Both files must be regular files; a stored profile that lacks either is dropped below.
    const bool onDisk = isRegularFile(certificateFile) && isRegularFile(keyFile);
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    uintptr_t id = r.findByName(name);
    // An in-memory profile shadows the directory: its handle is returned and nothing on disk is
    // taken into it.
    if (id != 0 && !r.profiles[id]->stored) {
        return reinterpret_cast<SSL_PROFILE_HANDLE>(id);  // made in memory under that name
    }
    if (!onDisk) {
        // A stored profile whose files are gone is removed, so old handles to it stop working.
        if (id != 0) r.profiles.erase(id);
        return nullptr;
    }
    Profile* profile = nullptr;
    SSL_PROFILE_HANDLE handle = reinterpret_cast<SSL_PROFILE_HANDLE>(id);
    // A reload keeps the id, so handles from an earlier load stay valid and see the new files.
    if (id == 0) {
        auto fresh = std::make_unique<Profile>();
        profile = fresh.get();
        handle = r.add(std::move(fresh));
    } else {
        profile = r.profiles[id].get();
    }
    profile->name = name;
    profile->stored = true;
    profile->certificateFile = certificateFile;
    profile->keyFile = keyFile;
    // Recomputed on every load, so a key that was encrypted or decrypted in the meantime is seen
    // at the next load.
    profile->keyEncrypted = keyIsEncrypted(keyFile) ? 1 : 0;
    return handle;
}

extern "C" int SSL_UnloadProfile(SSL_PROFILE_HANDLE profile) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The same as deletion by name, but by handle; an unknown or already unloaded handle gives
    // SSL_ERR_HANDLE.
    return r.profiles.erase(reinterpret_cast<uintptr_t>(profile)) == 1 ? SSL_OK : SSL_ERR_HANDLE;
}

extern "C" int SSL_ProfileSetProtocol(SSL_PROFILE_HANDLE profile, int protocol) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    p->protocol = protocol;
    return SSL_OK;
}

extern "C" int SSL_ProfileSetCipher(SSL_PROFILE_HANDLE profile, int ciphers, int options) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    p->ciphers = ciphers;
    p->options = options;
    return SSL_OK;
}

extern "C" int SSL_ProfileAddCertificateCA(SSL_PROFILE_HANDLE profile, const char* path) {
    if (path == nullptr || *path == '\0') return SSL_ERR_ARGUMENT;
    // The file is opened and parsed before the lock is taken, so a missing or non-PEM file gives
    // SSL_ERR_FILE before the handle is checked.
    if (!holdsCertificate(path)) return SSL_ERR_FILE;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    // Duplicates are found by exact path text, so "./ca.pem" and "ca.pem" count as two.
    for (const std::string& known : p->caFiles) {
        if (known == path) return SSL_ERR_ALREADY_ADDED;
    }
    p->caFiles.emplace_back(path);
    return SSL_OK;
}

extern "C" int SSL_ProfileGetKeyFile(SSL_PROFILE_HANDLE profile, char keyFile[SSL_PROFILE_FILE_NAME_SIZE],
                                     int* encrypted) {
    if (keyFile == nullptr || encrypted == nullptr) return SSL_ERR_ARGUMENT;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    // A profile made in memory has no key file until SSL_ProfileSetKeyFile is called.
    if (p->keyFile.empty()) return SSL_ERR_NOT_FOUND;
    int status = copyName(p->keyFile, keyFile);
    // *encrypted is written only on success.
    if (status == SSL_OK) *encrypted = p->keyEncrypted;
    return status;
}

extern "C" int SSL_ProfileSetKeyFile(SSL_PROFILE_HANDLE profile, const char* keyFile, int encrypted) {
    if (keyFile == nullptr || *keyFile == '\0') return SSL_ERR_ARGUMENT;
    // Uses the same limit as copyName, so a name set here fits when it is read back.
    if (std::strlen(keyFile) >= SSL_PROFILE_FILE_NAME_SIZE) return SSL_ERR_TOO_LONG;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    p->keyFile = keyFile;
    p->keyEncrypted = encrypted;
    return SSL_OK;
}

extern "C" int SSL_ProfileGetCertificateFile(SSL_PROFILE_HANDLE profile, char certFile[SSL_PROFILE_FILE_NAME_SIZE]) {
    if (certFile == nullptr) return SSL_ERR_ARGUMENT;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    if (p->certificateFile.empty()) return SSL_ERR_NOT_FOUND;
    return copyName(p->certificateFile, certFile);
}

extern "C" int SSL_ProfileSetCertificateFile(SSL_PROFILE_HANDLE profile, const char* certFile) {
    if (certFile == nullptr || *certFile == '\0') return SSL_ERR_ARGUMENT;
    if (std::strlen(certFile) >= SSL_PROFILE_FILE_NAME_SIZE) return SSL_ERR_TOO_LONG;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) return SSL_ERR_HANDLE;
    p->certificateFile = certFile;
    return SSL_OK;
}

extern "C" int SSL_New(SSL_HANDLE* ssl, SSL_PROFILE_HANDLE profile) {
    if (ssl == nullptr) return SSL_ERR_ARGUMENT;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Profile* p = r.find(profile);
    if (p == nullptr) {
        *ssl = nullptr;
        return SSL_ERR_HANDLE;
    }
    // One session per profile: the first call draws a new id, and later calls return that same id.
    if (p->session == 0) {
        p->session = r.nextId++;
    }
    *ssl = reinterpret_cast<SSL_HANDLE>(p->session);
    return SSL_OK;
}
