#include "tarvex/zelconnector/http/ApiClient.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"
#include "tarvex/zelconnector/http/UrlBuilder.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"
#include "tarvex/zelconnector/http/response/InformationalResponse.h"
#include "tarvex/zelconnector/http/response/RedirectionResponse.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/ServerErrorResponse.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"

#include <memory>
#include <stdexcept>

namespace tarvex {
namespace zelconnector {
namespace http {

using request::Request;
using request::RequestConfig;
using response::ApiResponse;
using response::Response;
using response::ResponseType;

const std::string ApiClient::ContentType = "Content-Type";
const std::string ApiClient::Accept = "Accept";
const std::string ApiClient::JsonBodyType = "application/json, application/problem+json";
const std::string ApiClient::FormUrlEncMediaType = "application/x-www-form-urlencoded";
const std::string ApiClient::OctetMediaType = "application/octet-stream";

ApiClient::ApiClient(const std::string& baseUrl) : baseUrl_(baseUrl) {
    if (!baseUrl_.empty() && baseUrl_.back() == '/') {
        baseUrl_.pop_back();
    }
}

ApiResponse* ApiClient::request(const RequestConfig* requestConfig) {
    if (requestConfig == nullptr) {
        throw std::runtime_error(ApiResponse::transportError(-1, "No request"));
    }
    const std::string url = UrlBuilder::build(baseUrl_, requestConfig->path_, requestConfig->query_);

    Request::Builder builder;
    builder.url(url).method(requestConfig->method_, requestConfig->body_);
    for (const auto& header : requestConfig->headers_) {
        builder.header(header.first, header.second);
    }
    // A configuration that asks for its own media types keeps them: the
    // receipt download depends on it to be stored as a file.
    if (requestConfig->headers_.find(Accept) == requestConfig->headers_.end()) {
        builder.header(Accept, JsonBodyType);
    }
    std::unique_ptr<Request> request(builder.build());

    P720Context* context = P720Context::getInstance();
    if (context == nullptr) {
        throw std::runtime_error(ApiResponse::transportError(-1, "Fail to get context"));
    }
    std::unique_ptr<Response> raw(context->httpClient.execute(request.get()));
    request.reset();

    const int status = raw->statusCode();
    std::unique_ptr<ApiResponse> typed;
    switch (raw->code()) {
        case ResponseType::Success:
            return new response::SuccessResponse(raw->body(), status, raw->pickHeaders());
        case ResponseType::Informational:
            typed =
                std::make_unique<response::InformationalResponse>("Informational response", status, raw->pickHeaders());
            break;
        case ResponseType::Redirection:
            typed = std::make_unique<response::RedirectionResponse>(status, raw->pickHeaders());
            break;
        case ResponseType::ClientError:
            typed = std::make_unique<response::ClientErrorResponse>("Client error", raw->body(), status,
                                                                    raw->pickHeaders());
            break;
        case ResponseType::ServerError:
            typed = std::make_unique<response::ServerErrorResponse>("Server error", raw->body(), status,
                                                                    raw->pickHeaders());
            break;
        default:
            typed = std::make_unique<ApiResponse>(raw->code(), status, raw->pickHeaders());
            break;
    }
    raw.reset();
    throw std::runtime_error(typed->toStdString());
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
