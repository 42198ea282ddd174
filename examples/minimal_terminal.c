/* A minimal terminal application using zelconnector.
 *
 *   minimal_terminal APP_DIR MERCHANT_ID
 *
 * Lists the merchants this terminal may act for, then fetches the terminal's
 * service configuration for one of them. Every call reports through the
 * callback exactly once, before it returns; the message is only valid during
 * the callback, so it is copied. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "proxy_settings.h"
#include "zel_connector.h"

struct Outcome {
    ErrorCode code;
    char* message;
};

static void onResult(void* context, ErrorCode code, const char* message) {
    struct Outcome* outcome = (struct Outcome*)context;
    outcome->code = code;
    outcome->message = strdup(message != NULL ? message : "");
}

static int report(const char* what, struct Outcome* outcome) {
    int failed = outcome->code != EC_NO_ERROR;
    printf("%s: code %d\n%s\n", what, (int)outcome->code, outcome->message != NULL ? outcome->message : "");
    free(outcome->message);
    outcome->message = NULL;
    return failed;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s APP_DIR MERCHANT_ID\n", argv[0]);
        return 2;
    }
    const char* appDir = argv[1];
    const char* merchantId = argv[2];
    struct Outcome outcome = {EC_UNKNOWN, NULL};
    int failures = 0;

    ProxySettings proxy;
    memset(&proxy, 0, sizeof proxy);
    getProxySettings(appDir, &proxy);
    printf("proxy: %s (type %d)\n", proxy.host != NULL ? proxy.host : "none", (int)proxy.type);
    freeProxySettings(&proxy);

    getMerchants(&outcome, appDir, onResult);
    failures += report("getMerchants", &outcome);

    getDeviceConfigurations(merchantId, "{\"deviceModel\":\"P720\"}", &outcome, appDir, onResult);
    failures += report("getDeviceConfigurations", &outcome);
    return failures == 0 ? 0 : 1;
}
