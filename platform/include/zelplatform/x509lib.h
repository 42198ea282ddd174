/* X.509 certificate reader. */
#ifndef ZELPLATFORM_X509LIB_H
#define ZELPLATFORM_X509LIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct X509CertificateTag* X509_HANDLE;

/* Selector of X509_GetInfo: the text form of the extension whose object
 * identifier number is `id` (177: Authority Information Access). */
#define X509_INFO_EXTENSION 12

/* Loads the first certificate of a PEM file (a DER file is read too); null
 * when there is none. */
X509_HANDLE X509_Load(const char* path);

/* Writes the text of the selected item into `buffer` (zero-terminated,
 * truncated to `size` - 1 characters) and returns its length; negative when
 * the certificate has no such item. */
int X509_GetInfo(X509_HANDLE certificate, int selector, int id, char* buffer, int size);

void X509_Unload(X509_HANDLE certificate);

#ifdef __cplusplus
}
#endif

#endif
