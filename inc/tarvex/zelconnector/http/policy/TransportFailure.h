#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSPORTFAILURE_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSPORTFAILURE_H

#include "tarvex/zelconnector/http/ExchangeFailure.h"

#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// Every failure of HttpTransport::execute: no answer was received. what()
// is the response envelope with "code" 5, {"code":5,"statusCode":code,
// "headers":{"error":error}}; besides, libcurl's code (-1 when the transfer
// never ran) and whether the request may have reached the server, which
// decide whether the exchange may be repeated.
class TransportFailure : public ExchangeFailure {
public:
    TransportFailure(int code, const std::string& error, bool mayHaveReachedServer);

    // libcurl's result; -1 for a failure before libcurl ran the transfer.
    int code() const noexcept { return outcome().status; }
    bool mayHaveReachedServer() const noexcept { return outcome().mayHaveReachedServer; }
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
