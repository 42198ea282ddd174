/* TLS profile store. A profile names the client certificate and key that a
 * TLS session presents and the CA files it trusts. Profiles made with
 * SSL_NewProfile live in memory until unloaded or deleted; stored profiles
 * are directories under profiles/ in the settings directory, holding
 * cert.pem and key.pem, and SSL_LoadProfile brings one into memory.
 *
 * Handles stay safe to pass after their profile is gone: every operation on
 * a handle that no longer names a live profile fails with SSL_ERR_HANDLE. */
#ifndef ZELPLATFORM_SSLLIB_H
#define ZELPLATFORM_SSLLIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SslProfileTag* SSL_PROFILE_HANDLE;
typedef struct SslSessionTag* SSL_HANDLE;

#define SSL_PROFILE_FILE_NAME_SIZE 128

enum {
    SSL_OK = 0,
    SSL_ERR_ARGUMENT = -1,
    SSL_ERR_HANDLE = -2,
    SSL_ERR_EXISTS = -3,
    SSL_ERR_NOT_FOUND = -4,
    SSL_ERR_FILE = -5,
    SSL_ERR_TOO_LONG = -6,
    SSL_ERR_ALREADY_ADDED = -7
};

int ssllib_open(void);

/* Removes the in-memory profile `name`; stored profiles on disk are kept. */
int SSL_DeleteProfile(const char* name);
SSL_PROFILE_HANDLE SSL_NewProfile(const char* name, int* error);
SSL_PROFILE_HANDLE SSL_LoadProfile(const char* name);
int SSL_UnloadProfile(SSL_PROFILE_HANDLE profile);

int SSL_ProfileSetProtocol(SSL_PROFILE_HANDLE profile, int protocol);
int SSL_ProfileSetCipher(SSL_PROFILE_HANDLE profile, int ciphers, int options);
/* Adds a PEM file of CA certificates; SSL_ERR_ALREADY_ADDED when the same
 * file was added before. */
int SSL_ProfileAddCertificateCA(SSL_PROFILE_HANDLE profile, const char* path);
int SSL_ProfileGetKeyFile(SSL_PROFILE_HANDLE profile, char keyFile[SSL_PROFILE_FILE_NAME_SIZE], int* encrypted);
int SSL_ProfileSetKeyFile(SSL_PROFILE_HANDLE profile, const char* keyFile, int encrypted);
int SSL_ProfileGetCertificateFile(SSL_PROFILE_HANDLE profile, char certFile[SSL_PROFILE_FILE_NAME_SIZE]);
int SSL_ProfileSetCertificateFile(SSL_PROFILE_HANDLE profile, const char* certFile);

/* Binds a session handle to the profile; it lives as long as the profile. */
int SSL_New(SSL_HANDLE* ssl, SSL_PROFILE_HANDLE profile);

#ifdef __cplusplus
}
#endif

#endif
