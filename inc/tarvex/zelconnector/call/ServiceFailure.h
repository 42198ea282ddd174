#ifndef TARVEX_ZELCONNECTOR_SERVICEFAILURE_H
#define TARVEX_ZELCONNECTOR_SERVICEFAILURE_H

#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/http/response/ApiResponse.h"
#include "zel_connector.h"

#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {

// A failed service call as the facades throw it: what() is the JSON of the
// error record handed to callers, and envelope() keeps the response envelope
// of the failed exchange (status, headers, body) for code that needs more
// than the record carries, such as the "Location" of an existing receipt.
class ServiceFailure : public std::runtime_error {
public:
    ServiceFailure(const std::string& record, std::string envelope)
        : std::runtime_error(record), envelope_(std::move(envelope)) {}

    const std::string& envelope() const noexcept { return envelope_; }

    // The envelope behind `e`: the kept one for a ServiceFailure, otherwise
    // the error's own text (the API client throws the envelope itself).
    static std::string envelopeOf(const std::runtime_error& e) {
        const auto* failure = dynamic_cast<const ServiceFailure*>(&e);
        return failure != nullptr ? failure->envelope() : std::string(e.what());
    }

    // Maps an error thrown by the API client to the service's error record:
    // a client error envelope to ClientRecord, a server error envelope to
    // ServerRecord, anything else to Exception with code 15 and the whole text.
    template <typename ClientRecord, typename ServerRecord>
    [[noreturn]] static void raise(const std::runtime_error& e) {
        const std::string text = e.what();
        http::response::ApiResponse envelope(text.c_str());
        std::string record;
        switch (envelope.code()) {
            case http::response::ResponseType::ClientError:
                record = ClientRecord(text).toStdString();
                break;
            case http::response::ResponseType::ServerError:
                record = ServerRecord(text).toStdString();
                break;
            default:
                record = ::tarvex::zelconnector::exception::Exception(text, EC_EXCEPTION).toStdString();
                break;
        }
        throw ServiceFailure(record, text);
    }

private:
    std::string envelope_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
