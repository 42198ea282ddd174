#ifndef TARVEX_ZELCONNECTOR_HTTP_TRANSPORTFAILURE_H
#define TARVEX_ZELCONNECTOR_HTTP_TRANSPORTFAILURE_H

#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace tarvex {
namespace zelconnector {
namespace http {

// A failed exchange as the transport throws it: what() is the response
// envelope with "code" 5, as for any transport failure; besides, libcurl's
// result and whether the request may have reached the server, which decide
// whether the exchange may be repeated.
class TransportFailure : public std::runtime_error {
public:
    TransportFailure(const std::string& envelope, CURLcode result, bool mayHaveReachedServer)
        : std::runtime_error(envelope), result_(result), mayHaveReachedServer_(mayHaveReachedServer) {}

    CURLcode result() const { return result_; }
    bool mayHaveReachedServer() const { return mayHaveReachedServer_; }

private:
    CURLcode result_;
    bool mayHaveReachedServer_;
};

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex

#endif
