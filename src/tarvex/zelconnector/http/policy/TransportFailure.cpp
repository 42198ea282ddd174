/*
 * Builds the failure raised when libcurl cannot complete an exchange; it carries the same code and
 * message both as a serialized response and as an exchange outcome.
 */
#include "tarvex/zelconnector/http/policy/TransportFailure.h"

#include "tarvex/zelconnector/http/response/ApiResponse.h"

#include <curl/curl.h>

namespace tarvex {
namespace zelconnector {
namespace http {

namespace {

ExchangeOutcome transportOutcome(int code, const std::string& error, bool mayHaveReachedServer) {
    ExchangeOutcome outcome;
    outcome.responseClass = response::ResponseType::ConnectError;
    // status holds the libcurl code, not an HTTP status; timedOut is set only for
    // CURLE_OPERATION_TIMEDOUT.
    outcome.status = code;
    outcome.headers["error"] = error;
    outcome.mayHaveReachedServer = mayHaveReachedServer;
    outcome.timedOut = code == static_cast<int>(CURLE_OPERATION_TIMEDOUT);
    return outcome;
}

}  // namespace

TransportFailure::TransportFailure(int code, const std::string& error, bool mayHaveReachedServer)
    : ExchangeFailure(response::ApiResponse::transportError(code, error),
                      transportOutcome(code, error, mayHaveReachedServer)) {}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
