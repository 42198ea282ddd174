#ifndef TARVEX_ZELCONNECTOR_SERVICEFAILURE_H
#define TARVEX_ZELCONNECTOR_SERVICEFAILURE_H

#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/exception/Exception.h"
#include "tarvex/zelconnector/http/ExchangeFailure.h"
#include "tarvex/zelconnector/http/response/ResponseType.h"
#include "zel_connector.h"

#include <string>
#include <utility>

namespace tarvex {
namespace zelconnector {

// A failed service call as the facades and the token manager throw it:
// what() is the JSON of the error record handed to callers; the fields tell
// what the failed exchange was: its response class, HTTP status, headers and
// body (ConnectError and libcurl's code as status when no answer came, with
// whether the request may have reached the server and whether a time limit
// ended it), and whether the request carried the merchant's bearer token.
// envelope() keeps the response envelope as the API client threw it.
class ServiceFailure : public RecordFailure {
public:
    ServiceFailure(const std::string& record, std::string envelope, http::ExchangeOutcome outcome = {})
        : RecordFailure(record), envelope_(std::move(envelope)), outcome_(std::move(outcome)) {}

    const std::string& envelope() const noexcept { return envelope_; }
    const http::ExchangeOutcome& outcome() const noexcept { return outcome_; }
    http::response::ResponseType responseClass() const noexcept { return outcome_.responseClass; }
    // The HTTP status; for a transport failure (ConnectError) libcurl's code,
    // -1 when no transfer ran.
    int status() const noexcept { return outcome_.status; }
    const http::ExchangeOutcome::Headers& headers() const noexcept { return outcome_.headers; }
    const std::string& body() const noexcept { return outcome_.body; }
    bool answered() const noexcept { return outcome_.responseClass != http::response::ResponseType::ConnectError; }
    bool mayHaveReachedServer() const noexcept { return outcome_.mayHaveReachedServer; }
    bool timedOut() const noexcept { return outcome_.timedOut; }
    bool sentBearerToken() const noexcept { return outcome_.bearerToken; }

    // The envelope behind `e`: the kept one for a ServiceFailure, otherwise
    // the error's own text (the API client throws the envelope itself).
    static std::string envelopeOf(const std::runtime_error& e) {
        const auto* failure = dynamic_cast<const ServiceFailure*>(&e);
        return failure != nullptr ? failure->envelope() : std::string(e.what());
    }

    // The exchange behind `e` when the API client threw it; for any other
    // error, one that never reached the server (a file or an argument refused
    // before the transfer).
    static http::ExchangeOutcome outcomeOf(const std::runtime_error& e) {
        const auto* exchange = dynamic_cast<const http::ExchangeFailure*>(&e);
        return exchange != nullptr ? exchange->outcome() : http::ExchangeOutcome();
    }

    // Maps an error thrown by the API client to the service's error record:
    // a client error answer to ClientRecord, a server error answer to
    // ServerRecord, anything else to Exception with code 15 and the whole
    // text of the error.
    template <typename ClientRecord, typename ServerRecord>
    [[noreturn]] static void raise(const std::runtime_error& e) {
        const std::string text = e.what();
        http::ExchangeOutcome outcome = outcomeOf(e);
        std::string record;
        switch (outcome.responseClass) {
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
        throw ServiceFailure(record, text, std::move(outcome));
    }

private:
    std::string envelope_;
    http::ExchangeOutcome outcome_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
