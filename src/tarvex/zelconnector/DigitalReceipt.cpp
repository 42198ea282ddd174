/*
 * Facade for the receipt service. Each public operation gets the merchant's token through
 * ServiceRequest::authorized and runs one hub or file-transfer API call inside mapped. Both APIs
 * share call_, so all their exchanges run under one call. uploadReceipts combines the operations:
 * it creates the receipt; if the service answers that the receipt already exists, it fetches that
 * receipt instead; then it uploads one artifact for each recorded type that has a file path.
 * getReceiptIdFromException recovers a receipt id from a serialized client error.
 */
#include "tarvex/zelconnector/DigitalReceipt.h"

#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/call/ServiceFailure.h"
#include "tarvex/zelconnector/call/ServiceRequest.h"
#include "tarvex/zelconnector/exception/DigitalReceiptClientException.h"
#include "tarvex/zelconnector/exception/DigitalReceiptServerException.h"
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"
#include "tarvex/zelconnector/models/ReceiptResourceRead.h"

#include <strings.h>

#include <algorithm>
#include <exception>
#include <map>
#include <sstream>
#include <utility>

namespace tarvex {
namespace zelconnector {

// Compared as text with std::to_string of the failure's status, so it must stay the plain decimal
// code.
const std::string DigitalReceipt::ERROR_HTTP_CONFLICT = "409";
// Searched for as a substring anywhere in the failure's body.
const std::string DigitalReceipt::ERROR_RECEIPT_ALREADY_EXISTS = "DR-DA-ERR-08";
// The header whose last path segment is taken as the receipt id.
const std::string DigitalReceipt::RECEIPT_ID_KEY = "Location";

namespace {

const char* const MERCHANT_TYPE = "MERCHANT";
const char* const CONSUMER_TYPE = "CONSUMER";

// The receipt service's refusal of a creation because the receipt exists: a
// 409 answer to the request that carried the merchant's token (not one of
// the token exchanges before it), its problem report naming the error.
bool isAlreadyExists(const std::runtime_error& e) {
    // A runtime_error that is not a ServiceFailure never counts as already existing, so
    // uploadReceipts rethrows it.
    const auto* failure = dynamic_cast<const ServiceFailure*>(&e);
    return failure != nullptr && failure->sentBearerToken() &&
           failure->responseClass() == http::response::ResponseType::ClientError &&
           std::to_string(failure->status()) == DigitalReceipt::ERROR_HTTP_CONFLICT &&
           failure->body().find(DigitalReceipt::ERROR_RECEIPT_ALREADY_EXISTS) != std::string::npos;
}

// The id at the end of the "Location" header; empty when there is none.
std::string receiptIdOf(const std::map<std::string, std::string>& headers) {
    // Header names are case-insensitive; HTTP/2 delivers them in lower case.
    auto location = headers.find(DigitalReceipt::RECEIPT_ID_KEY);
    // An exact match is tried first, and the case-insensitive scan only runs when that fails, for
    // example to find "location".
    if (location == headers.end()) {
        location = std::find_if(headers.begin(), headers.end(), [](const std::pair<const std::string, std::string>& h) {
            return strcasecmp(h.first.c_str(), DigitalReceipt::RECEIPT_ID_KEY.c_str()) == 0;
        });
    }
    if (location == headers.end()) {
        return "";
    }
    const std::string& value = location->second;
    const std::size_t pos = value.rfind('/');
    // For "/receipts/abc" the id is "abc"; a value with no '/' or ending in '/' gives an empty id.
    if (pos == std::string::npos || pos + 1 >= value.size()) {
        return "";
    }
    return value.substr(pos + 1);
}

}  // namespace

DigitalReceipt::DigitalReceipt(const std::string& base) : DigitalReceipt(base, nullptr) {}

DigitalReceipt::DigitalReceipt(const std::string& base, std::shared_ptr<CallContext> call)
    : base_(base),
      call_(std::move(call)),
      digitalReceiptFileTransferApi_(base, call_),
      digitalReceiptHubApi_(base, call_) {}

std::string DigitalReceipt::uploadReceipts(std::string merchantId, std::string serializedMessage,
                                           std::string merchantReceiptFilePath, std::string consumerReceiptFilePath) {
    // Holds the already-exists message, which survives only when no artifact gets uploaded and is
    // then thrown as a RecordFailure.
    std::string receiptAlreadyExistsException;
    std::string receipt;
    try {
        receipt = createReceipt(merchantId, serializedMessage);
    } catch (const std::runtime_error& e) {
        if (!isAlreadyExists(e)) {
            throw;
        }
        receiptAlreadyExistsException += e.what();
        // Kept so that a failed lookup reports the creation failure instead of the lookup's own
        // error.
        const std::exception_ptr creationFailure = std::current_exception();
        // The cast cannot fail here, because isAlreadyExists has already confirmed a
        // ServiceFailure. A missing Location header leads to a lookup with an empty id.
        const std::string receiptId = receiptIdOf(dynamic_cast<const ServiceFailure&>(e).headers());
        try {
            receipt = getReceiptById(merchantId, receiptId);
        } catch (const std::runtime_error&) {
            std::rethrow_exception(creationFailure);
        }
    }

    models::ReceiptResourceRead record;
    record.initFromStdString(receipt);
    // The types come from the service's record, not from the message, so a file path whose type
    // the record does not list is never uploaded.
    for (const std::string& type : record.types) {
        if (type == MERCHANT_TYPE && !merchantReceiptFilePath.empty()) {
            createReceiptArtifact(merchantId, MERCHANT_TYPE, record.id, merchantReceiptFilePath);
            // Uploading an artifact to the existing receipt counts as success, so the stored
            // already-exists message is dropped.
            receiptAlreadyExistsException.clear();
        } else if (type == CONSUMER_TYPE && !consumerReceiptFilePath.empty()) {
            createReceiptArtifact(merchantId, CONSUMER_TYPE, record.id, consumerReceiptFilePath);
            receiptAlreadyExistsException.clear();
        }
    }
    // Only true after the already-exists fallback with no upload, for example an existing receipt
    // and two empty paths.
    if (!receiptAlreadyExistsException.empty()) {
        throw RecordFailure(receiptAlreadyExistsException);
    }
    // On both paths the result is the record's id, not the receipt text.
    return record.id;
}

void DigitalReceipt::createShareReceiptAction(std::string merchantId, std::string receiptId,
                                              std::string serializedMessage) {
    // The share action returns nothing, so authorized's result is discarded.
    ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { digitalReceiptHubApi_.createShareReceiptActionV1(token, receiptId, serializedMessage); });
    });
}

std::string DigitalReceipt::getReceiptDownloadLink(std::string merchantId, std::string receiptId) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return digitalReceiptHubApi_.getReceiptDownloadLinkV1(token, receiptId); });
    });
}

std::string DigitalReceipt::createReceipt(std::string merchantId, std::string serializedMessage) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return digitalReceiptHubApi_.createReceiptV1(token, serializedMessage); });
    });
}

std::string DigitalReceipt::getReceiptById(std::string merchantId, std::string receiptId) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] { return digitalReceiptHubApi_.getReceiptByIdV1(token, receiptId, ""); });
    });
}

std::string DigitalReceipt::createReceiptArtifact(std::string merchantId, std::string receiptType,
                                                  std::string receiptId, std::string receiptFilePath) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped([&] {
            return digitalReceiptFileTransferApi_.createReceiptArtifactV1(token, receiptId, receiptType,
                                                                          receiptFilePath);
        });
    });
}

std::string DigitalReceipt::searchReceipts(std::string merchantId, std::string serializedMessage) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        // Asks only for the first page, with offset 0 and limit 100.
        return mapped([&] { return digitalReceiptHubApi_.searchReceiptsV1(token, serializedMessage, 0, 100); });
    });
}

std::string DigitalReceipt::getReceiptFileById(std::string merchantId, std::string receiptType, std::string receiptId) {
    return ServiceRequest::authorized(call_, merchantId, [&](const std::string& token) {
        return mapped(
            [&] { return digitalReceiptFileTransferApi_.getReceiptFileByIdV1(token, receiptId, receiptType); });
    });
}

void DigitalReceipt::catchError(const std::runtime_error& e) {
    ServiceFailure::raise<exception::DigitalReceiptClientException, exception::DigitalReceiptServerException>(e);
}

std::string DigitalReceipt::getReceiptIdFromException(const std::string& exceptionMessage) {
    // The envelope starts with empty texts, status -1 and an empty header map, and decode then
    // reads the serialized response from the message.
    http::response::ClientErrorResponse envelope("", "", -1, new std::map<std::string, std::string>());
    std::istringstream in(exceptionMessage);
    envelope.decode(in);
    const auto* headers = envelope.headers();
    // A null header map gives an empty id, and so does a missing or malformed Location header.
    return headers != nullptr ? receiptIdOf(*headers) : "";
}

}  // namespace zelconnector
}  // namespace tarvex
