/**
 * @file proxy_settings.h
 * @brief zelconnector: the proxy through which the library reaches the platform.
 *
 * Four synchronous functions, without callback or result, on a caller-owned ::ProxySettings
 * record and on the parameters file ("P720Parameters.json") of an application path. The
 * library reads the stored settings for every request, so a change applies to the next
 * request of every call.
 *
 * @par Ownership of the record
 * A record starts zeroed and is filled only through initProxySettings() or
 * getProxySettings(). Its host text is heap memory of the library: release it with
 * freeProxySettings(), or hand it over with setProxySettings().
 * @code
 * ProxySettings proxy = {0};
 * initProxySettings(&proxy, "proxy.local", 11, 3128, HTTP);
 * setProxySettings("/var/lib/myapp", &proxy);
 * getProxySettings("/var/lib/myapp", &proxy);
 * freeProxySettings(&proxy);
 * @endcode
 * setProxySettings() takes over the host text (the record's host becomes NULL);
 * getProxySettings() gives the record a new copy, which freeProxySettings() releases.
 *
 * @par Threads
 * The functions may be called from any thread, also while service calls run on other
 * threads and from inside a ::ZELCallback; a record must not be used by two threads at once.
 * A change made by setProxySettings() applies to the requests that start after it.
 *
 * @see zel_connector.h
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

/**
 * @brief The kind of proxy.
 *
 * In C++ the enumeration gets int as its fixed base so that any stored number (an unknown
 * type read from the parameters file) is a valid value, as in C.
 */
typedef enum ProxyType
#ifdef __cplusplus
    : int
#endif
{
    DIRECT = 0, /**< No proxy. */
    HTTP = 1,   /**< An HTTP proxy (CONNECT). */
    SOCKS = 2   /**< A SOCKS5 proxy. */
} ProxyType;

/**
 * @brief Proxy settings: a caller-owned record that starts zeroed.
 */
typedef struct _ProxySettings {
    char* host;        /**< NUL-terminated host name or address on the heap, owned by the record, or NULL. */
    size_t hostLength; /**< Characters in host; 0 when host is NULL. */
    int port;          /**< The proxy's port. */
    ProxyType type;    /**< The kind of proxy; ::DIRECT for none. */
} ProxySettings, *PProxySettings;

/**
 * @typedef PProxySettings
 * @brief Pointer to a ::ProxySettings record.
 */

/** @defgroup fn_initProxySettings initProxySettings
 *  @{ */
/**
 * @brief Fills a zeroed record.
 *
 * @param proxySettings The record to fill; NULL does nothing.
 * @param host          The host name or address, or NULL for none. Need not be terminated
 *                      within @p hostLength: at most @p hostLength characters are copied,
 *                      stopping early at a NUL.
 * @param hostLength    The number of characters of @p host; 0 for none.
 * @param port          The proxy's port.
 * @param type          The kind of proxy.
 *
 * A record whose host is already set is refused: it keeps its old values (the refusal is
 * logged at level 3: "can not initialize proxySettings with already allocated host").
 * Otherwise port and type are set and the record gets its own heap copy of the host; a NULL
 * or empty host, or a failed allocation, leaves host NULL and hostLength 0.
 *
 * @par Return value
 * None: the record shows the result (a refused record keeps its values).
 *
 * @par Example
 * @code
 * ProxySettings proxy = {0};
 * initProxySettings(&proxy, "proxy.local", 11, 3128, HTTP);
 * setProxySettings("/var/lib/myapp", &proxy);
 * @endcode
 *
 * @see setProxySettings(), getProxySettings(), freeProxySettings(), proxy_settings.h
 */
ZEL_API void initProxySettings(PProxySettings proxySettings, const char* host, size_t hostLength, int port,
                               ProxyType type);
/** @} */

/** @defgroup fn_freeProxySettings freeProxySettings
 *  @{ */
/**
 * @brief Releases the host text of a record.
 *
 * @param proxySettings The record; NULL does nothing.
 *
 * Sets host to NULL and hostLength to 0; port and type keep their values. The record may be
 * filled again with initProxySettings().
 *
 * @par Return value
 * None.
 *
 * @par Example
 * @code
 * ProxySettings proxy = {0};
 * getProxySettings("/var/lib/myapp", &proxy);
 * if (proxy.host != NULL)
 *     printf("proxy %s:%d\n", proxy.host, proxy.port);
 * freeProxySettings(&proxy);
 * @endcode
 *
 * @see getProxySettings(), initProxySettings(), proxy_settings.h
 */
ZEL_API void freeProxySettings(PProxySettings proxySettings);
/** @} */

/** @defgroup fn_setProxySettings setProxySettings
 *  @{ */
/**
 * @brief Stores the settings in the parameters file of an application path.
 *
 * @param path          The application's data directory (not NULL, not empty), whose
 *                      "P720Parameters.json" holds the settings (the file and directory are
 *                      created when missing).
 * @param proxySettings The settings to store; NULL stores nothing. A record with host NULL
 *                      stores "no proxy host".
 *
 * The library takes over the host text: afterwards the record's host is NULL and its
 * hostLength 0, while port and type keep their values. The other keys of the parameters
 * file are kept. A file that cannot be written is logged at level 3 and nothing is stored.
 * The change applies to the next request.
 *
 * @par Return value
 * None: a file that cannot be written is logged, and the stored settings stay as they were.
 *
 * @par Example
 * @code
 * ProxySettings proxy = {0};
 * initProxySettings(&proxy, "10.0.0.8", 8, 1080, SOCKS);
 * setProxySettings("/var/lib/myapp", &proxy); // proxy.host is NULL now
 *
 * // Back to a direct connection.
 * ProxySettings none = {0};
 * setProxySettings("/var/lib/myapp", &none);
 * @endcode
 *
 * @see getProxySettings(), initProxySettings(), proxy_settings.h
 */
ZEL_API void setProxySettings(const char* path, PProxySettings proxySettings);
/** @} */

/** @defgroup fn_getProxySettings getProxySettings
 *  @{ */
/**
 * @brief Fills a record from the parameters file of an application path.
 *
 * @param path          The application's data directory (not NULL, not empty).
 * @param proxySettings A zeroed record (or one released with freeProxySettings()); NULL does
 *                      nothing.
 *
 * The record receives its own copy of the stored host, to be released with
 * freeProxySettings(). Without stored settings, or when the file cannot be read, the record
 * gets host NULL, hostLength 0, port 0 and ::DIRECT. A record whose host is already set is
 * refused as by initProxySettings() and keeps its values.
 *
 * @par Return value
 * None: the record holds the stored settings, or none (::DIRECT) when nothing could be read.
 *
 * @par Example
 * @code
 * ProxySettings proxy = {0};
 * getProxySettings("/var/lib/myapp", &proxy);
 * if (proxy.type != DIRECT)
 *     printf("proxy %s:%d\n", proxy.host, proxy.port);
 * freeProxySettings(&proxy);
 * @endcode
 *
 * @see setProxySettings(), freeProxySettings(), proxy_settings.h
 */
ZEL_API void getProxySettings(const char* path, PProxySettings proxySettings);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* ZEL_PROXY_SETTINGS_H */
