/**
 * @file zel_connector.h
 * @brief zelconnector: client library for the payment platform's cloud services.
 *
 * Result codes, the result callback and the eleven service functions. The proxy
 * functions are declared in proxy_settings.h. Both headers are plain C (C90 and later).
 *
 * @par The call model
 * Every service function is asynchronous in form and synchronous in fact: it checks its
 * arguments, performs the whole exchange (token registration or refresh included) on the
 * calling thread and calls @p callback exactly once, before it returns, with a result code
 * and a text. @p context is the caller's pointer, handed back unchanged. The text is valid
 * only while the callback runs: copy it to keep it. Textual arguments belong to the caller
 * and are read during the call only. A NULL @p callback makes the function return at once
 * without doing anything.
 *
 * @par Threads
 * - Calls may run in parallel from several threads, on the same or on different paths and
 *   merchants.
 * - The one lock held while the network is used is that of a merchant's token exchange:
 *   calls for that merchant wait for it (below). No other lock is held while a call waits
 *   on the network, and none while its callback runs: a slow exchange holds up only its
 *   own call and those waiting for its merchant's token.
 * - The callback runs exactly once, on the calling thread, before the function returns.
 * - A callback may call any exported function, or wait for another thread that does.
 * - Calls for the same merchant (and path) share one token refresh or registration at a
 *   time: the others wait for it and then use the token it stored. Calls for other
 *   merchants are not held up. Several processes may use the same path: a lock on the
 *   token file lets one of them register or refresh a merchant while the others wait.
 * - @p message is valid only during the callback.
 *
 * @par Time limits and retries
 * Every exchange ends within 120 s (plus 1 s per 4 KiB of a file it uploads), a connection
 * set-up within 30 s, and an exchange slower than 1 byte/s for 60 s is ended; every call,
 * its token exchanges and retries included, ends within 300 s (plus the same allowance for
 * the files it uploads). An exchange that failed in a transient way (connection refused,
 * reset or closed before a complete answer, a time-out, HTTP 429, 502, 503 or 504) is
 * repeated, at most 3 attempts in all with a growing random pause or the server's
 * Retry-After, when that is safe: a GET, or a request that carries an idempotency key
 * (createTransaction(), repeated with the same key). Other requests are repeated only when
 * they cannot have reached the server. The callback receives one result: the success, or
 * the last attempt's error record.
 *
 * @par Argument checks
 * The arguments are checked in this order, and the first failure is reported through the
 * callback (nothing is sent, no file is created):
 * 1. @p path: NULL or empty gives ::EC_INVALID_PARAMETERS (16) "path is empty".
 * 2. @p merchantId (all but getMerchants()): not a UUID, or NULL, gives
 *    ::EC_INVALID_MERCHANT_ID (7) "merchantId is not a valid UUID".
 * 3. The second identifier, where there is one: @p transactionId gives
 *    ::EC_INVALID_TRANSACTION_ID (10) "transactionId is not a valid UUID", @p receiptId gives
 *    ::EC_INVALID_RECEIPT_ID (12) "receiptId is not a valid UUID".
 * 4. The JSON message, where there is one: not JSON, or NULL, gives ::EC_INVALID_REQUEST (8)
 *    "serializedMessage is not a valid JSON" ("request is not a valid JSON" for
 *    searchTransactionsDetails()). JSON is one RFC 8259 text (any value, arrays included)
 *    with at most 256 levels of nested arrays and objects.
 * 5. The checks of one function: the arguments of getSearchFieldValues(), the receipt types
 *    and files of uploadReceipts().
 *
 * A UUID is 36 characters: hexadecimal digits (either case) with "-" at the zero-based
 * positions 8, 13, 18 and 23 (8-4-4-4-12). No braces, no "urn:uuid:" prefix.
 *
 * @par Error records
 * When the exchange fails the callback receives ::EC_EXCEPTION (15) and a JSON error record
 * with the members "name", "code" and "message":
 * @code
 * {"name":"TransactionsClientException","code":404,"message":"<the service's error body>"}
 * {"name":"DeviceAuthenticationException","code":4,"message":"Failed to get access token"}
 * {"name":"ClientException","code":401,"message":"<the service's error body>"}
 * {"name":"Exception","code":15,"message":"<the transport's envelope with code 5>"}
 * @endcode
 * - "ConfigurationClientException", "TransactionsClientException",
 *   "DigitalReceiptClientException", "ClientException" (getMerchants()): the service answered
 *   4xx; "code" is the HTTP status and "message" the service's body. The same with
 *   "...ServerException" for a 5xx answer.
 * - "DeviceAuthenticationException" (code 4): no access token could be obtained for the
 *   merchant; "message" is "Failed to get access token" (the service could not be reached),
 *   "Authorization header is missing" (an empty token), or the envelope of the failed
 *   exchange for a 4xx or 5xx answer.
 * - "Exception" (code 15): anything else; "message" is the transport's envelope
 *   {"code":5,"statusCode":\<libcurl error\>,"headers":{"error":"CURL request failed: ..."}},
 *   the envelope of a 3xx answer, or the text of an unexpected internal error.
 *
 * @par Files
 * Under @p path, the application's data directory: "P720Parameters.json" (environment name,
 * proxy settings), "ZEL_TMP/p720_services.json" (each merchant's tokens) and "octet_stream"
 * (the last downloaded receipt file). The library creates what is missing (files 0600,
 * directories 0700) and rewrites files atomically.
 *
 * @see proxy_settings.h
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

/**
 * @brief Result codes passed to a ::ZELCallback.
 *
 * The numbers never change and are never reused; new codes are only appended. The callback
 * receives only 0, 7, 8, 10, 12, 15 and 16. The others are part of the interface but are not
 * passed to callbacks; 4 and 15 also appear as the "code" of error records.
 */
typedef enum ErrorCode {
    EC_UNKNOWN = -1,                /**< Not passed to callbacks. */
    EC_NO_ERROR = 0,                /**< Success: the message is the service's answer. */
    EC_SERVICE_NOT_FOUND = 1,       /**< Not passed to callbacks. */
    EC_NETWORK_ERROR = 2,           /**< Not passed to callbacks. */
    EC_TIMEOUT = 3,                 /**< Not passed to callbacks. */
    EC_AUTHENTICATION_ERROR = 4,    /**< Not passed to callbacks; the code of a DeviceAuthenticationException record. */
    EC_SERVER_ERROR = 5,            /**< Not passed to callbacks. */
    EC_INVALID_MERCHANT_ID = 7,     /**< "merchantId is not a valid UUID". */
    EC_INVALID_REQUEST = 8,         /**< "serializedMessage is not a valid JSON" or "request is not a valid JSON". */
    EC_INVALID_RESPONSE = 9,        /**< Not passed to callbacks. */
    EC_INVALID_TRANSACTION_ID = 10, /**< "transactionId is not a valid UUID". */
    EC_INVALID_DEVICE_ID = 11,      /**< Not passed to callbacks. */
    EC_INVALID_RECEIPT_ID = 12,     /**< "receiptId is not a valid UUID". */
    EC_INVALID_RECEIPT_TYPE = 13,   /**< Not passed to callbacks. */
    EC_INVALID_RECEIPT_FILE = 14,   /**< Not passed to callbacks. */
    EC_EXCEPTION = 15,              /**< The exchange failed: the message is a JSON error record. */
    EC_INVALID_PARAMETERS = 16,     /**< "path is empty", a missing argument, or a receipt type or file check. */
    EC_UNSUPPORTED_OPERATION = 18   /**< Not passed to callbacks. */
} ErrorCode;

/**
 * @brief The result callback of the service functions.
 *
 * Called exactly once per call, on the calling thread, before the service function returns.
 * No lock of the library is held while it runs: it may call any exported function, or wait
 * for another thread that does.
 *
 * @param context The caller's pointer, passed to the service function, handed back unchanged.
 * @param code    ::EC_NO_ERROR (0) on success, else the result code of the failure.
 * @param message NUL-terminated text: the service's answer on success, the check's message
 *                for a rejected argument, or a JSON error record with ::EC_EXCEPTION. Valid
 *                only until the callback returns; copy it to keep it.
 */
typedef void (*ZELCallback)(void* context, ErrorCode code, const char* message);

/** @defgroup fn_getDeviceConfigurations getDeviceConfigurations
 *  @{ */
/**
 * @brief Fetches the terminal's computed service configuration for a merchant.
 *
 * @param merchantId        The merchant's identifier (UUID).
 * @param serializedMessage The request document, a JSON text, sent on unchanged.
 * @param context           Handed back to @p callback unchanged.
 * @param path              The application's data directory.
 * @param callback          Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p serializedMessage not JSON: 8 "serializedMessage is not a valid JSON".
 *
 * On success: 0 and the computed configuration (JSON).
 *
 * On failure of the exchange: 15 and a "ConfigurationClientException",
 * "ConfigurationServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getDeviceConfigurations("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c",
 *                         "{\"deviceModel\":\"P720\",\"softwareVersion\":\"1.0.0\"}", NULL,
 *                         "/var/lib/myapp", done);
 * @endcode
 *
 * @see createTransaction(), getMerchants(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getDeviceConfigurations(const char* merchantId, const char* serializedMessage, void* context,
                                     const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_createTransaction createTransaction
 *  @{ */
/**
 * @brief Records a payment transaction.
 *
 * The library completes the transaction with the "merchant", "store" and "device"
 * identifiers (the latter two from the merchant's access token) and sends it with an
 * idempotency key.
 *
 * When a failure leaves the outcome unknown (no answer, a time-out, 408, 409, 425, 429,
 * 502, 503, 504), call again with exactly the same @p serializedMessage: within 24 hours of
 * the first attempt it is sent with that attempt's key, so the platform records it once and
 * answers with the first transaction. After a settled answer the same message is a new
 * transaction.
 *
 * @param merchantId        The merchant's identifier (UUID).
 * @param serializedMessage The transaction, a JSON object.
 * @param context           Handed back to @p callback unchanged.
 * @param path              The application's data directory.
 * @param callback          Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p serializedMessage not JSON: 8 "serializedMessage is not a valid JSON".
 *
 * On success: 0 and the recorded transaction (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * createTransaction("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c",
 *                   "{\"amount\":{\"value\":1250,\"currency\":\"EUR\"},\"type\":\"PAYMENT\"}", NULL,
 *                   "/var/lib/myapp", done);
 * @endcode
 *
 * @see getTransactionById(), searchTransactions(), uploadReceipts(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void createTransaction(const char* merchantId, const char* serializedMessage, void* context, const char* path,
                               ZELCallback callback);
/** @} */

/** @defgroup fn_searchTransactions searchTransactions
 *  @{ */
/**
 * @brief Searches the merchant's transactions (summary form), one page at a time.
 *
 * @param merchantId        The merchant's identifier (UUID).
 * @param serializedMessage The search criteria, a JSON text.
 * @param offset            Index of the first transaction of the page; left out when negative.
 * @param limit             Most transactions on the page; left out when negative.
 * @param context           Handed back to @p callback unchanged.
 * @param path              The application's data directory.
 * @param callback          Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p serializedMessage not JSON: 8 "serializedMessage is not a valid JSON".
 *
 * On success: 0 and a page of transactions (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * searchTransactions("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "{\"type\":\"PAYMENT\"}", 0, 20, NULL,
 *                    "/var/lib/myapp", done);
 * @endcode
 *
 * @see searchTransactionsDetails(), getSearchFields(), getSearchFieldValues(), zel_connector.h (the call
 *      model, the threads and the error records)
 */
ZEL_API void searchTransactions(const char* merchantId, const char* serializedMessage, int offset, int limit,
                                void* context, const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_getSearchFields getSearchFields
 *  @{ */
/**
 * @brief Lists the fields that transaction searches can use.
 *
 * @param merchantId The merchant's identifier (UUID).
 * @param context    Handed back to @p callback unchanged.
 * @param path       The application's data directory.
 * @param callback   Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 *
 * On success: 0 and the searchable fields (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getSearchFields("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", NULL, "/var/lib/myapp", done);
 * @endcode
 *
 * @see getSearchFieldValues(), searchTransactions(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getSearchFields(const char* merchantId, void* context, const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_getSearchFieldValues getSearchFieldValues
 *  @{ */
/**
 * @brief Lists the values of one searchable field.
 *
 * @param merchantId The merchant's identifier (UUID).
 * @param field      The field's name, as listed by getSearchFields().
 * @param fieldValue Filter text, sent to the service as the query parameter "value"; an empty
 *                   text is left out.
 * @param context    Handed back to @p callback unchanged.
 * @param path       The application's data directory.
 * @param callback   Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p field NULL: 16 "field is empty".
 * 4. @p fieldValue NULL: 16 "fieldValue is empty".
 *
 * On success: 0 and the values of the field (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getSearchFieldValues("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "type", "", NULL, "/var/lib/myapp", done);
 * @endcode
 *
 * @see getSearchFields(), searchTransactions(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getSearchFieldValues(const char* merchantId, const char* field, const char* fieldValue, void* context,
                                  const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_searchTransactionsDetails searchTransactionsDetails
 *  @{ */
/**
 * @brief Searches the merchant's transactions in detailed form, one page at a time.
 *
 * @param merchantId The merchant's identifier (UUID).
 * @param request    The search criteria, a JSON text.
 * @param offset     Index of the first transaction of the page; left out when negative.
 * @param limit      Most transactions on the page; left out when negative.
 * @param context    Handed back to @p callback unchanged.
 * @param path       The application's data directory.
 * @param callback   Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p request not JSON: 8 "request is not a valid JSON".
 *
 * On success: 0 and a page of transaction details (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * searchTransactionsDetails("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "{\"type\":\"PAYMENT\"}", 0, 1, NULL,
 *                           "/var/lib/myapp", done);
 * @endcode
 *
 * @see searchTransactions(), getTransactionById(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void searchTransactionsDetails(const char* merchantId, const char* request, int offset, int limit,
                                       void* context, const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_getTransactionById getTransactionById
 *  @{ */
/**
 * @brief Fetches one transaction.
 *
 * @param merchantId    The merchant's identifier (UUID).
 * @param transactionId The transaction's identifier (UUID).
 * @param context       Handed back to @p callback unchanged.
 * @param path          The application's data directory.
 * @param callback      Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p transactionId not a UUID: 10 "transactionId is not a valid UUID".
 *
 * On success: 0 and the transaction (JSON).
 *
 * On failure of the exchange: 15 and a "TransactionsClientException",
 * "TransactionsServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getTransactionById("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "0b4f5a8e-2c1d-4e6f-9a3b-7c5d8e1f2a40", NULL,
 *                    "/var/lib/myapp", done);
 * @endcode
 *
 * @see createTransaction(), searchTransactionsDetails(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getTransactionById(const char* merchantId, const char* transactionId, void* context, const char* path,
                                ZELCallback callback);
/** @} */

/** @defgroup fn_getReceiptDownloadLink getReceiptDownloadLink
 *  @{ */
/**
 * @brief Gets a download link for a receipt.
 *
 * @param merchantId The merchant's identifier (UUID).
 * @param receiptId  The receipt's identifier (UUID), as returned by uploadReceipts().
 * @param context    Handed back to @p callback unchanged.
 * @param path       The application's data directory.
 * @param callback   Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p receiptId not a UUID: 12 "receiptId is not a valid UUID".
 *
 * On success: 0 and the link document (JSON).
 *
 * On failure of the exchange: 15 and a "DigitalReceiptClientException",
 * "DigitalReceiptServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getReceiptDownloadLink("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "9d2e4f6a-8b1c-4d3e-a5f7-1b3d5e7f9a2c", NULL,
 *                        "/var/lib/myapp", done);
 * @endcode
 *
 * @see uploadReceipts(), createShareReceiptAction(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getReceiptDownloadLink(const char* merchantId, const char* receiptId, void* context, const char* path,
                                    ZELCallback callback);
/** @} */

/** @defgroup fn_createShareReceiptAction createShareReceiptAction
 *  @{ */
/**
 * @brief Shares a receipt (for example sends it to the consumer).
 *
 * @param merchantId        The merchant's identifier (UUID).
 * @param receiptId         The receipt's identifier (UUID), as returned by uploadReceipts().
 * @param serializedMessage The share action, a JSON text.
 * @param context           Handed back to @p callback unchanged.
 * @param path              The application's data directory.
 * @param callback          Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p receiptId not a UUID: 12 "receiptId is not a valid UUID".
 * 4. @p serializedMessage not JSON: 8 "serializedMessage is not a valid JSON".
 *
 * On success: 0 and an empty text.
 *
 * On failure of the exchange: 15 and a "DigitalReceiptClientException",
 * "DigitalReceiptServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * createShareReceiptAction("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c", "9d2e4f6a-8b1c-4d3e-a5f7-1b3d5e7f9a2c",
 *                          "{\"channel\":\"EMAIL\",\"recipient\":\"customer@example.com\"}", NULL,
 *                          "/var/lib/myapp", done);
 * @endcode
 *
 * @see uploadReceipts(), getReceiptDownloadLink(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void createShareReceiptAction(const char* merchantId, const char* receiptId, const char* serializedMessage,
                                      void* context, const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_uploadReceipts uploadReceipts
 *  @{ */
/**
 * @brief Creates a receipt record and uploads its merchant and consumer receipt files.
 *
 * The message names the receipt types in a list written exactly as "types":[...] (no space
 * before the bracket); "MERCHANT" and "CONSUMER" in that list name the two types. The file
 * of each named type is uploaded. When the receipt already exists (the service answers 409
 * with its code "DR-DA-ERR-08"), the existing record is used.
 *
 * @param merchantId         The merchant's identifier (UUID).
 * @param serializedMessage  The receipt record, a JSON object with its "types" list.
 * @param merchantReceiptUri Absolute path of the merchant receipt file, or NULL.
 * @param consumerReceiptUri Absolute path of the consumer receipt file, or NULL.
 * @param context            Handed back to @p callback unchanged.
 * @param path               The application's data directory.
 * @param callback           Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the first check that fails, in this order:
 * 1. @p path NULL or empty: 16 "path is empty".
 * 2. @p merchantId not a UUID: 7 "merchantId is not a valid UUID".
 * 3. @p serializedMessage not JSON: 8 "serializedMessage is not a valid JSON".
 * 4. Only when the message holds the types list: the text from the first "types":[ (written
 *    without blanks) to the next "]"; MERCHANT is listed when it holds "MERCHANT" (with the
 *    quotation marks), CONSUMER likewise:
 *    - MERCHANT listed and @p merchantReceiptUri NULL or not starting with "/":
 *      16 "MERCHANT_FILE_IS_MISSING";
 *    - MERCHANT not listed and @p merchantReceiptUri not NULL: 16 "MERCHANT_TYPE_IS_MISSING";
 *    - CONSUMER listed and @p consumerReceiptUri NULL or not starting with "/":
 *      16 "CONSUMER_FILE_IS_MISSING";
 *    - CONSUMER not listed and @p consumerReceiptUri not NULL: 16 "CONSUMER_TYPE_IS_MISSING".
 * 5. @p merchantReceiptUri not NULL and the file cannot be read:
 *    16 "UNABLE_TO_GET_MERCHANT_FILE".
 * 6. @p consumerReceiptUri not NULL and the file cannot be read:
 *    16 "UNABLE_TO_GET_CONSUMER_FILE".
 *
 * On success: 0 and the receipt's identifier (a UUID text, not JSON).
 *
 * On failure of the exchange: 15 and a "DigitalReceiptClientException",
 * "DigitalReceiptServerException", "DeviceAuthenticationException" or "Exception" record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * uploadReceipts("6e1f3a5c-7b9d-4e2f-8a4c-6d8e0f2a4b6c",
 *                "{\"transactionId\":\"0b4f5a8e-2c1d-4e6f-9a3b-7c5d8e1f2a40\",\"types\":[\"MERCHANT\"]}",
 *                "/var/lib/myapp/receipts/merchant.pdf", NULL, NULL, "/var/lib/myapp", done);
 * @endcode
 *
 * @see createTransaction(), getReceiptDownloadLink(), createShareReceiptAction(), zel_connector.h (the call
 *      model, the threads and the error records)
 */
ZEL_API void uploadReceipts(const char* merchantId, const char* serializedMessage, const char* merchantReceiptUri,
                            const char* consumerReceiptUri, void* context, const char* path, ZELCallback callback);
/** @} */

/** @defgroup fn_getMerchants getMerchants
 *  @{ */
/**
 * @brief Lists the merchants the terminal may act for.
 *
 * Needs no merchant and no access token: it asks the device-authentication service with
 * the terminal's client certificate alone.
 *
 * @param context  Handed back to @p callback unchanged.
 * @param path     The application's data directory.
 * @param callback Called once with the result.
 *
 * @par Return value
 * @parblock
 * The callback receives the code and message of the check that fails:
 * 1. @p path NULL or empty: 16 "path is empty".
 *
 * On success: 0 and {"merchants":[{"id":...,"name":...},...]}, at most 100 merchants, in the
 * service's order.
 *
 * On failure of the exchange: 15 and a "ClientException", "ServerException" or "Exception"
 * record.
 *
 * With a NULL @p callback the function returns at once: nothing is checked, sent or reported.
 * @endparblock
 *
 * @par Example
 * @code
 * static void done(void *context, ErrorCode code, const char *message)
 * {
 *     (void)context;
 *     if (code == EC_NO_ERROR)
 *         printf("%s\n", message);
 *     else
 *         fprintf(stderr, "error %d: %s\n", (int)code, message);
 * }
 *
 * getMerchants(NULL, "/var/lib/myapp", done);
 * @endcode
 *
 * @see getDeviceConfigurations(), zel_connector.h (the call model, the threads and
 *      the error records)
 */
ZEL_API void getMerchants(void* context, const char* path, ZELCallback callback);
/** @} */

#ifdef __cplusplus
}
#endif

#endif /* ZEL_CONNECTOR_H */
