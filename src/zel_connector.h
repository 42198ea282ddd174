/* zelconnector: client library for the payment platform's cloud services.
 *
 * Every function below is asynchronous in form and synchronous in fact: it
 * checks its arguments, performs the whole exchange on the calling thread and
 * calls `callback` exactly once before it returns. The message handed to the
 * callback belongs to the library and is valid only until the callback returns.
 */
#ifndef ZEL_CONNECTOR_H
#define ZEL_CONNECTOR_H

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

/* Result codes. The numbers never change; new codes are only appended. */
typedef enum ErrorCode {
    EC_UNKNOWN = -1,
    EC_NO_ERROR = 0,
    EC_SERVICE_NOT_FOUND = 1,
    EC_NETWORK_ERROR = 2,
    EC_TIMEOUT = 3,
    EC_AUTHENTICATION_ERROR = 4,
    EC_SERVER_ERROR = 5,
    EC_INVALID_MERCHANT_ID = 7,
    EC_INVALID_REQUEST = 8,
    EC_INVALID_RESPONSE = 9,
    EC_INVALID_TRANSACTION_ID = 10,
    EC_INVALID_DEVICE_ID = 11,
    EC_INVALID_RECEIPT_ID = 12,
    EC_INVALID_RECEIPT_TYPE = 13,
    EC_INVALID_RECEIPT_FILE = 14,
    EC_EXCEPTION = 15,
    EC_INVALID_PARAMETERS = 16,
    EC_UNSUPPORTED_OPERATION = 18
} ErrorCode;

typedef void (*ZELCallback)(void* context, ErrorCode code, const char* message);

ZEL_API void getDeviceConfigurations(const char* merchantId, const char* serializedMessage, void* context,
                                     const char* path, ZELCallback callback);

ZEL_API void createTransaction(const char* merchantId, const char* serializedMessage, void* context, const char* path,
                               ZELCallback callback);
ZEL_API void searchTransactions(const char* merchantId, const char* serializedMessage, int offset, int limit,
                                void* context, const char* path, ZELCallback callback);
ZEL_API void getSearchFields(const char* merchantId, void* context, const char* path, ZELCallback callback);
ZEL_API void getSearchFieldValues(const char* merchantId, const char* field, const char* fieldValue, void* context,
                                  const char* path, ZELCallback callback);
ZEL_API void searchTransactionsDetails(const char* merchantId, const char* request, int offset, int limit,
                                       void* context, const char* path, ZELCallback callback);
ZEL_API void getTransactionById(const char* merchantId, const char* transactionId, void* context, const char* path,
                                ZELCallback callback);

ZEL_API void getReceiptDownloadLink(const char* merchantId, const char* receiptId, void* context, const char* path,
                                    ZELCallback callback);
ZEL_API void createShareReceiptAction(const char* merchantId, const char* receiptId, const char* serializedMessage,
                                      void* context, const char* path, ZELCallback callback);
ZEL_API void uploadReceipts(const char* merchantId, const char* serializedMessage, const char* merchantReceiptUri,
                            const char* consumerReceiptUri, void* context, const char* path, ZELCallback callback);

ZEL_API void getMerchants(void* context, const char* path, ZELCallback callback);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_CONNECTOR_H */
