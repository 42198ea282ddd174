/* The public headers are C headers: this unit is built as strict ISO C90 and C11 with
 * warnings as errors, so any C++-only or compiler-specific construct fails the build.
 * The numbers below are part of the binary interface and must never change. */
#include "proxy_settings.h"
#include "zel_connector.h"

/* Included twice: the include guards must hold. */
#include "proxy_settings.h"
#include "zel_connector.h"

#define ZEL_REQUIRE(name, condition) typedef char name[(condition) ? 1 : -1]

ZEL_REQUIRE(error_codes_are_fixed,
            EC_UNKNOWN == -1 && EC_NO_ERROR == 0 && EC_SERVICE_NOT_FOUND == 1 && EC_NETWORK_ERROR == 2 &&
                EC_TIMEOUT == 3 && EC_AUTHENTICATION_ERROR == 4 && EC_SERVER_ERROR == 5 &&
                EC_INVALID_MERCHANT_ID == 7 && EC_INVALID_REQUEST == 8 && EC_INVALID_RESPONSE == 9 &&
                EC_INVALID_TRANSACTION_ID == 10 && EC_INVALID_DEVICE_ID == 11 && EC_INVALID_RECEIPT_ID == 12 &&
                EC_INVALID_RECEIPT_TYPE == 13 && EC_INVALID_RECEIPT_FILE == 14 && EC_EXCEPTION == 15 &&
                EC_INVALID_PARAMETERS == 16 && EC_UNSUPPORTED_OPERATION == 18);
ZEL_REQUIRE(proxy_types_are_fixed, DIRECT == 0 && HTTP == 1 && SOCKS == 2);

static void onResult(void* context, ErrorCode code, const char* message) {
    (void)context;
    (void)code;
    (void)message;
}

void zel_public_headers_compile_as_c(void);
void zel_public_headers_compile_as_c(void) {
    ProxySettings settings = {0, 0, 0, DIRECT};
    ZELCallback callback = onResult;
    void (*merchants)(void*, const char*, ZELCallback) = getMerchants;
    void (*init)(PProxySettings, const char*, size_t, int, ProxyType) = initProxySettings;
    (void)settings;
    (void)callback;
    (void)merchants;
    (void)init;
}
