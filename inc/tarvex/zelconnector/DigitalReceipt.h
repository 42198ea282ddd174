#ifndef TARVEX_ZELCONNECTOR_DIGITALRECEIPT_H
#define TARVEX_ZELCONNECTOR_DIGITALRECEIPT_H

#include "tarvex/zelconnector/DigitalReceiptFileTransferApi.h"
#include "tarvex/zelconnector/DigitalReceiptHubApi.h"

#include "tarvex/zelconnector/call/CallContext.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// Facade of the digital receipt service for one exported call.
class DigitalReceipt {
public:
    static const std::string ERROR_HTTP_CONFLICT;           // "409"
    static const std::string ERROR_RECEIPT_ALREADY_EXISTS;  // "DR-DA-ERR-08"
    static const std::string RECEIPT_ID_KEY;                // "Location"

    // The written design's constructor: requests run under a call of their
    // own on the context P720Context::getInstance() gives when they are made.
    explicit DigitalReceipt(const std::string& base);
    // The facade of one exported call: every exchange runs under `call`.
    DigitalReceipt(const std::string& base, std::shared_ptr<CallContext> call);

    // Creates the receipt record (or takes the existing one on a conflict),
    // uploads the files of its types and returns the receipt id. An empty
    // path means that file is not sent.
    std::string uploadReceipts(std::string merchantId, std::string serializedMessage,
                               std::string merchantReceiptFilePath, std::string consumerReceiptFilePath);
    void createShareReceiptAction(std::string merchantId, std::string receiptId, std::string serializedMessage);
    std::string getReceiptDownloadLink(std::string merchantId, std::string receiptId);
    std::string createReceipt(std::string merchantId, std::string serializedMessage);
    std::string getReceiptById(std::string merchantId, std::string receiptId);
    std::string createReceiptArtifact(std::string merchantId, std::string receiptType, std::string receiptId,
                                      std::string receiptFilePath);
    std::string searchReceipts(std::string merchantId, std::string serializedMessage);
    std::string getReceiptFileById(std::string merchantId, std::string receiptType, std::string receiptId);

    // Throws the error record of `e` (DigitalReceiptClientException,
    // DigitalReceiptServerException or Exception with code 15) as a
    // ServiceFailure that keeps the envelope of `e` beside it.
    [[noreturn]] void catchError(const std::runtime_error& e);

private:
    // The id at the end of the "Location" header of a failed creation's
    // response envelope; empty when there is none. Kept because the written
    // design names it: the conflict is read from the failure's headers.
    std::string getReceiptIdFromException(const std::string& exceptionMessage);

    template <typename Call>
    auto mapped(Call&& call) -> decltype(call()) {
        try {
            return call();
        } catch (const std::runtime_error& e) {
            catchError(e);
        }
    }

    std::string base_;
    std::shared_ptr<CallContext> call_;  // null for the written design's constructor
    DigitalReceiptFileTransferApi digitalReceiptFileTransferApi_;
    DigitalReceiptHubApi digitalReceiptHubApi_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
