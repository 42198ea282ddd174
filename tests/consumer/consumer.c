/* Stores a proxy for an application directory and reads it back through the
 * installed library. Usage: consumer_c <writable directory> */
#include <proxy_settings.h>
#include <zel_connector.h>

#include <stdio.h>
#include <string.h>

/* Has the ZELCallback signature so that assigning it in main shows the callback type can be used
   from C; nothing here ever calls it. */
static void ignoreResult(void* context, ErrorCode code, const char* message) {
    (void)context;
    (void)code;
    (void)message;
}

int main(int argc, char** argv) {
    ProxySettings stored;
    ProxySettings loaded;
    ZELCallback callback = ignoreResult; /* the callback type must be usable from C */

    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    (void)callback;
    /* Both records start zeroed, so every field has a defined value before the library writes to
       either one. */
    memset(&stored, 0, sizeof stored);
    memset(&loaded, 0, sizeof loaded);

    /* 13 is the length of "proxy.example" without its terminator; the next check confirms the host
       was copied and the length kept. */
    initProxySettings(&stored, "proxy.example", 13, 3128, HTTP);
    if (stored.host == NULL || strcmp(stored.host, "proxy.example") != 0 || stored.hostLength != 13) {
        fprintf(stderr, "initProxySettings did not fill the record\n");
        return 1;
    }
    setProxySettings(argv[1], &stored);
    getProxySettings(argv[1], &loaded);
    if (loaded.host == NULL || strcmp(loaded.host, "proxy.example") != 0 || loaded.port != 3128 ||
        loaded.type != HTTP) {
        fprintf(stderr, "getProxySettings did not return the stored proxy\n");
        freeProxySettings(&loaded);
        return 1;
    }
    freeProxySettings(&loaded);
    freeProxySettings(&stored);
    /* Prints the literals rather than loaded's fields, which were released by freeProxySettings
       just above. */
    printf("C consumer: proxy %s:%d stored and read back (result codes %d..%d)\n", "proxy.example", 3128,
           (int)EC_UNKNOWN, (int)EC_UNSUPPORTED_OPERATION);
    return 0;
}
