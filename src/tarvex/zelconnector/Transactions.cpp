/*
 * Exposes the service's transaction calls. Each call runs inside ServiceRequest::authorized, which
 * hands a merchant's token to a lambda that wraps the TransactionsApi call in mapped. A creation
 * does more: the message first gets the merchant id, and the store and device ids from the token's
 * claims. It is also keyed through a CreationJournal, so that a message sent again after an
 * unsettled attempt carries that attempt's key. The journal entry is settled on success, and on a
 * failure only when the answer settles the outcome.
 */
#include "tarvex/zelconnector/Transactions.h"

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/AccessToken.h"
#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/call/CheckedMessage.h"
#include "tarvex/zelconnector/call/CreationJournal.h"
#include "tarvex/zelconnector/call/IdempotencyKey.h"
#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/exception/TransactionsClientException.h"
#include "tarvex/zelconnector/exception/TransactionsServerException.h"
#include "tarvex/zelconnector/models/DeviceResourceWrite.h"
#include "tarvex/zelconnector/models/MerchantResourceWrite.h"

#include <memory>
#include <utility>

namespace tarvex {
namespace zelconnector {

using tarvex::tools::JsonFile;

namespace {

// Reads the member `key` of the document root into `record` when it is there,
// lets `complete` set the library's fields, and writes the record back into
// that member (created when missing; members the record does not know stay).
template <typename Record, typename Complete>
void completeMember(JsonFile& document, const char* key, Record& record, Complete&& complete) {
    // Only a member that exists and can be entered as an object is read; otherwise the record
    // starts from its defaults.
    if (document.exists(key) && document.enterChild(key, true)) {
        record.initFromJson(document);
        document.exitChild();
    }
    complete(record);
    if (document.createObject(key)) {
        record.toJson(document);
        document.exitChild();
    }
}

// Whether the service's answer to a failed creation settles its outcome; no
// answer at all (a transport failure) never does, nor does a failure of the
// token exchanges around it.
bool outcomeKnown(const ServiceFailure& failure) {
    // All three must hold: a bearer token was sent, the service answered, and the journal counts
    // that status as settling.
    return failure.sentBearerToken() && failure.answered() && CreationJournal::settles(failure.status());
}

}  // namespace

Transactions::Transactions(const std::string& base) : Transactions(base, nullptr) {}

// transactionsApi_ reads call_ after `call` was moved into it, which relies on call_ being
// declared before transactionsApi_.
Transactions::Transactions(const std::string& base, std::shared_ptr<CallContext> call)
    : base_(base), call_(std::move(call)), transactionsApi_(base, call_) {}

// The creation's key comes from the journal: a message whose earlier
// creation ended without a settling answer is sent again with that
// attempt's key, so the platform records it once.
std::string Transactions::createTransaction(std::string merchantId, std::string serializedMessage) {
    // Without a call context, the journal's waits have no deadline.
    CreationJournal journal(ServiceRequest::tokenFolder(call_),
                            call_ ? call_->deadline() : TokenFileLock::Clock::time_point::max());
    CreationJournal::Creation creation;
    try {
        // If the lambda runs more than once, the creation opened on the first run is kept, so
        // every attempt of this call sends the same key.
        std::string body = ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
            // The message is completed again on each run, because the store and device ids come
            // from the token that run was given.
            const std::string request = fillTransactionResourceWrite(serializedMessage, token, merchantId);
            if (creation.key.empty()) creation = journal.open(merchantId, serializedMessage);
            return mapped([&] { return transactionsApi_.createTransactionV1(token, creation.key, request); });
        });
        // A successful answer settles the entry, so the same message sent later gets a new key.
        journal.settle(creation);
        return body;
    } catch (const ServiceFailure& failure) {
        // A failure with an unknown outcome leaves the entry open for a later resend. The failure
        // is rethrown either way.
        if (outcomeKnown(failure)) journal.settle(creation);
        throw;
    }
}

std::string Transactions::searchTransactions(std::string merchantId, std::string serializedMessage, int offset,
                                             int limit) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return transactionsApi_.searchTransactionsV1(token, serializedMessage, offset, limit); });
    });
}

std::string Transactions::searchTransactionsDetails(std::string merchantId, std::string serializedMessage, int offset,
                                                    int limit) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped(
            [&] { return transactionsApi_.searchTransactionsDetailsV1(token, serializedMessage, offset, limit); });
    });
}

std::string Transactions::getSearchFields(std::string merchantId) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return transactionsApi_.getSearchFieldsV1(token); });
    });
}

std::string Transactions::getSearchFieldValues(std::string merchantId, std::string fieldId, std::string value) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return transactionsApi_.getSearchFieldValuesV1(token, fieldId, value); });
    });
}

std::string Transactions::getTransactionById(std::string merchantId, std::string transactionId) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return transactionsApi_.getTransactionByIdV1(token, transactionId); });
    });
}

std::string Transactions::generateRandomUUID() { return IdempotencyKey::generate(); }

std::string Transactions::fillTransactionResourceWrite(std::string request, std::string token, std::string merchantId) {
    return completeTransaction(request, token, merchantId);
}

std::string Transactions::completeTransaction(const std::string& request, const std::string& token,
                                              const std::string& merchantId) {
    // The message as the argument check parsed it, when this call checked it.
    std::unique_ptr<JsonFile> checked = CheckedMessage::take(request);
    // A message this call did not check is parsed here from its text.
    if (!checked) {
        checked = std::make_unique<JsonFile>("");
        checked->unserialize(request, false);
    }
    JsonFile& document = *checked;

    AccessToken claims;
    claims.decodeJWT(token);

    models::MerchantResourceWrite merchant;
    // The merchant id from the argument and the store id from the token replace whatever the
    // message held there; other members of "merchant" stay.
    completeMember(document, "merchant", merchant, [&](models::MerchantResourceWrite& m) {
        m.id = merchantId;
        m.idIsSet = true;
        m.store.id = claims.storeId;
        m.store.idIsSet = true;
        m.storeIsSet = true;
    });

    models::DeviceResourceWrite device;
    // Both device ids come from the token's claims and overwrite those given in the message.
    completeMember(document, "device", device, [&](models::DeviceResourceWrite& d) {
        d.logicalDeviceId = claims.logicalDeviceId;
        d.logicalDeviceIdIsSet = true;
        d.physicalDeviceId = claims.physicalDeviceId;
        d.physicalDeviceIdIsSet = true;
    });

    std::string text;
    document.serialize(text, false);
    return text;
}

void Transactions::catchError(const std::runtime_error& e) {
    // A failure is raised as the transactions client or server exception type.
    ServiceFailure::raise<exception::TransactionsClientException, exception::TransactionsServerException>(e);
}

}  // namespace zelconnector
}  // namespace tarvex
