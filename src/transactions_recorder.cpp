/*
 * Exposes the transaction operations as C-callable functions that all follow one pattern. Each
 * builds an EntryCall from its name, the caller's context and callback, and hands call.run a
 * lambda. The lambda checks the inputs, logs them at trace level, makes a Transactions facade from
 * call.bind(path) and passes the facade's result to call.succeed. The checks are chained with ||,
 * so they run in the written order and stop at the first failure, which ends the lambda before any
 * facade is made. The two initializeTransactions overloads build facades against the /transaction
 * API base, either from a CallContext or from the P720Context for a path.
 */
#include "service_facades.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/call/EntryCall.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "zel_connector.h"

#include <memory>

using tarvex::zelconnector::CallContext;
using tarvex::zelconnector::EntryCall;
using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::Transactions;

// Takes the API base from the call's own context and passes the call on to the facade; the caller
// owns the returned object.
Transactions* initializeTransactions(const std::shared_ptr<CallContext>& call) {
    return new Transactions(call->context()->getApiBase("/transaction"), call);
}

// Looks the context up by path through P720Context::getInstance and builds a facade without a
// call; the caller owns the result.
Transactions* initializeTransactions(const char* path) {
    P720Context* context = P720Context::getInstance(path);
    return new Transactions(context->getApiBase("/transaction"));
}

namespace {

// Shared by createTransaction and searchTransactions as the failure text of their message check.
const char* const MESSAGE_NOT_JSON = "serializedMessage is not a valid JSON";

}  // namespace

extern "C" void createTransaction(const char* merchantId, const char* serializedMessage, void* context,
                                  const char* path, ZELCallback callback) {
    EntryCall call("createTransaction", context, callback);
    call.run([&] {
        // Path is checked first and the message last, so with both a bad path and bad JSON only
        // the path check fails and the rest never run.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkMessage(serializedMessage, MESSAGE_NOT_JSON)) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "createTransaction %s - %s - %s", merchantId, serializedMessage, path);
        // The unique_ptr deletes the facade when the lambda ends, whether succeed returns or
        // something throws.
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        call.succeed(facade->createTransaction(merchantId, serializedMessage));
    });
}

extern "C" void searchTransactions(const char* merchantId, const char* serializedMessage, int offset, int limit,
                                   void* context, const char* path, ZELCallback callback) {
    EntryCall call("searchTransactions", context, callback);
    call.run([&] {
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkJson(serializedMessage, MESSAGE_NOT_JSON)) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "searchTransactions %s - %s - %d - %d - %s", merchantId, serializedMessage, offset,
                limit, path);
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        // offset and limit are passed on as given, with no check here.
        call.succeed(facade->searchTransactions(merchantId, serializedMessage, offset, limit));
    });
}

extern "C" void getSearchFields(const char* merchantId, void* context, const char* path, ZELCallback callback) {
    EntryCall call("getSearchFields", context, callback);
    call.run([&] {
        // Only the path and the merchant id are needed here; there is no message to check.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId)) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "getSearchFields %s - %s", merchantId, path);
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        call.succeed(facade->getSearchFields(merchantId));
    });
}

extern "C" void getSearchFieldValues(const char* merchantId, const char* field, const char* fieldValue, void* context,
                                     const char* path, ZELCallback callback) {
    EntryCall call("getSearchFieldValues", context, callback);
    call.run([&] {
        // field and fieldValue each get their own presence check and error text, run only after
        // path and merchant id pass.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) || !call.checkPresent(field, "field is empty") ||
            !call.checkPresent(fieldValue, "fieldValue is empty")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "getSearchFieldValues %s - %s - %s - %s", merchantId, field, fieldValue, path);
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        call.succeed(facade->getSearchFieldValues(merchantId, field, fieldValue));
    });
}

extern "C" void searchTransactionsDetails(const char* merchantId, const char* request, int offset, int limit,
                                          void* context, const char* path, ZELCallback callback) {
    EntryCall call("searchTransactionsDetails", context, callback);
    call.run([&] {
        // request is checked with checkJson under its own error text rather than MESSAGE_NOT_JSON.
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkJson(request, "request is not a valid JSON")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "searchTransactionsDetails %s - %s - %d - %d - %s", merchantId, request, offset, limit,
                path);
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        call.succeed(facade->searchTransactionsDetails(merchantId, request, offset, limit));
    });
}

extern "C" void getTransactionById(const char* merchantId, const char* transactionId, void* context, const char* path,
                                   ZELCallback callback) {
    EntryCall call("getTransactionById", context, callback);
    call.run([&] {
        if (!call.checkPath(path) || !call.checkMerchantId(merchantId) ||
            !call.checkId(transactionId, EC_INVALID_TRANSACTION_ID, "transactionId is not a valid UUID")) {
            return;
        }
        ZEL_LOG(ZEL_LOG_TRACE, "getTransactionById %s - %s - %s", merchantId, transactionId, path);
        std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
        call.succeed(facade->getTransactionById(merchantId, transactionId));
    });
}
