/* Where the platform keeps its settings: the directory named by
 * ZEL_PLATFORM_DIR, else /etc/zelplatform. */
#ifndef ZELPLATFORM_PLATFORM_DIR_H
#define ZELPLATFORM_PLATFORM_DIR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the settings directory (no trailing "/") into `buffer` of `size`
 * bytes, zero-terminated. Returns its length, or -1 when it does not fit. */
long PLATFORM_GetDirectory(char* buffer, size_t size);

/* Copies the PEM text of the operator's root certificate
 * (trust/operator-root.pem in the settings directory) into `buffer` of
 * `size` bytes, zero-terminated when it fits. Returns the length of the
 * whole text, which may exceed `size` - 1 (call again with a larger buffer),
 * or -1 when the file cannot be read or is larger than 64 KiB. */
long TRUST_GetOperatorRoot(char* buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
