/* Proxy settings of the zelconnector library.
 *
 * A record starts zeroed and is filled only through initProxySettings or
 * getProxySettings; its host text is released with freeProxySettings or
 * handed over to the library by setProxySettings.
 */
#ifndef ZEL_PROXY_SETTINGS_H
#define ZEL_PROXY_SETTINGS_H

#include <stddef.h>

#ifndef ZEL_API
#  if defined(ZEL_BUILDING_LIBRARY)
#    define ZEL_API __attribute__((visibility("default")))
#  else
#    define ZEL_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* In C++ the enumeration gets int as its fixed base so that any stored number
 * (an unknown type read from the parameters file) is a valid value, as in C. */
typedef enum ProxyType
#ifdef __cplusplus
    : int
#endif
{
    DIRECT = 0,
    HTTP = 1,
    SOCKS = 2
} ProxyType;

typedef struct _ProxySettings {
    char* host;        /* heap text owned by the record, or NULL */
    size_t hostLength; /* characters in host, 0 when host is NULL */
    int port;
    ProxyType type;
} ProxySettings, *PProxySettings;

ZEL_API void initProxySettings(PProxySettings proxySettings, const char* host, size_t hostLength, int port,
                               ProxyType type);
ZEL_API void freeProxySettings(PProxySettings proxySettings);
ZEL_API void setProxySettings(const char* path, PProxySettings proxySettings);
ZEL_API void getProxySettings(const char* path, PProxySettings proxySettings);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_PROXY_SETTINGS_H */
