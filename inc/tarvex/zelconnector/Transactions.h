#ifndef TARVEX_ZELCONNECTOR_TRANSACTIONS_H
#define TARVEX_ZELCONNECTOR_TRANSACTIONS_H

#include "tarvex/zelconnector/TransactionsApi.h"

#include "tarvex/zelconnector/call/CallContext.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// Facade of the transactions service for one exported call.
class Transactions {
public:
    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit Transactions(const std::string& base);
    // The facade of one exported call: every exchange runs under `call`.
    Transactions(const std::string& base, std::shared_ptr<CallContext> call);

    std::string createTransaction(std::string merchantId, std::string serializedMessage);
    std::string searchTransactions(std::string merchantId, std::string serializedMessage, int offset, int limit);
    std::string searchTransactionsDetails(std::string merchantId, std::string serializedMessage, int offset, int limit);
    std::string getSearchFields(std::string merchantId);
    std::string getSearchFieldValues(std::string merchantId, std::string fieldId, std::string value);
    std::string getTransactionById(std::string merchantId, std::string transactionId);

    // The caller's transaction JSON completed with "merchant" (its "id" and
    // its store's "id") and "device" (logical and physical device ids), the
    // store and device ids read from the claims of `token`.
    static std::string completeTransaction(const std::string& request, const std::string& token,
                                           const std::string& merchantId);

private:
    std::string generateRandomUUID();
    std::string fillTransactionResourceWrite(std::string request, std::string token, std::string merchantId);
    [[noreturn]] void catchError(const std::runtime_error& e);

    template <typename Call>
    std::string mapped(Call&& call) {
        try {
            return call();
        } catch (const std::runtime_error& e) {
            catchError(e);
        }
    }

    std::string base_;
    std::shared_ptr<CallContext> call_;  // null for the written design's constructor
    TransactionsApi transactionsApi_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
