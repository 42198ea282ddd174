/*
 * Holds the method, path, authentication flag and body that describe one API call; the constructor
 * only stores them, moving the strings in.
 */
#include "tarvex/zelconnector/http/request/RequestConfig.h"

#include <utility>

namespace tarvex {
namespace zelconnector {
namespace http {
namespace request {

RequestConfig::RequestConfig(RequestMethod method, std::string path, bool requiresAuthentication, std::string body)
    : method_(method),
      path_(std::move(path)),
      requiresAuthentication_(requiresAuthentication),
      body_(std::move(body)) {}

}  // namespace request
}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
