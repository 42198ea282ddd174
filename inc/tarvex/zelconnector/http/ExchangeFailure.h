#ifndef TARVEX_ZELCONNECTOR_HTTP_EXCHANGEFAILURE_H
#define TARVEX_ZELCONNECTOR_HTTP_EXCHANGEFAILURE_H

#include "tarvex/zelconnector/http/response/ResponseType.h"

#include <map>
#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// What is known of an exchange that did not succeed.
struct ExchangeOutcome {
    using Headers = std::map<std::string, std::string>;

    // ConnectError when no answer arrived (a transport failure).
    response::ResponseType responseClass = response::ResponseType::ConnectError;
    // The HTTP status; for a transport failure libcurl's code, -1 when the
    // transfer never ran.
    int status = -1;
    Headers headers;   // of the answer; a transport failure's has "error"
    std::string body;  // of the answer, as received
    // False only when the request cannot have reached the server.
    bool mayHaveReachedServer = false;
    bool timedOut = false;  // a time limit or the call's deadline ended it
    // The request carried an "Authorization: Bearer" header.
    bool bearerToken = false;
};

// A failed exchange as the API client throws it: what() is the response
// envelope ({"code":C,"statusCode":N,...}) that callers have always been
// given; outcome() holds the same facts as fields, so that no layer above
// has to parse the text again.
class ExchangeFailure : public std::runtime_error {
public:
    ExchangeFailure(const std::string& envelope, ExchangeOutcome outcome);

    const ExchangeOutcome& outcome() const noexcept { return outcome_; }
    response::ResponseType responseClass() const noexcept { return outcome_.responseClass; }
    int status() const noexcept { return outcome_.status; }
    // Set by the API client, which knows the request, as the failure passes.
    void setBearerToken(bool sent) noexcept { outcome_.bearerToken = sent; }

private:
    ExchangeOutcome outcome_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
