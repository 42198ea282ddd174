/*
 * Turns a request configuration into an HTTP request, sends it through the call context's
 * transport, and repeats the exchange when RetryPolicy decides to. A 2xx answer comes back as a
 * SuccessResponse. Any other answer class is thrown as an ExchangeFailure that carries the status,
 * headers and body. request builds the URL and headers, picks the call context and hands off to
 * exchange, which runs the attempt loop. A transport failure passes through after it is marked
 * with whether the request carried a bearer token.
 */
#include "tarvex/zelconnector/http/ApiClient.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/ExchangeFailure.h"
#include "tarvex/zelconnector/http/HttpTransport.h"
#include "tarvex/zelconnector/http/curl/UploadFile.h"
#include "tarvex/zelconnector/http/policy/RetryPolicy.h"
#include "tarvex/zelconnector/http/policy/TransferSettings.h"
#include "tarvex/zelconnector/http/policy/TransportFailure.h"
#include "tarvex/zelconnector/http/request/Request.h"
#include "tarvex/zelconnector/http/response/ClientErrorResponse.h"
#include "tarvex/zelconnector/http/response/InformationalResponse.h"
#include "tarvex/zelconnector/http/response/RedirectionResponse.h"
#include "tarvex/zelconnector/http/response/Response.h"
#include "tarvex/zelconnector/http/response/ServerErrorResponse.h"
#include "tarvex/zelconnector/http/response/SuccessResponse.h"
#include "tarvex/zelconnector/http/url/UrlBuilder.h"
#include "tarvex/zelconnector/logging/Logging.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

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
// The default Accept value; it is added only when the configuration names no Accept header of its
// own.
const std::string ApiClient::JsonBodyType = "application/json, application/problem+json";
const std::string ApiClient::FormUrlEncMediaType = "application/x-www-form-urlencoded";
const std::string ApiClient::OctetMediaType = "application/octet-stream";

ApiClient::ApiClient(const std::string& baseUrl) : ApiClient(baseUrl, nullptr) {}

ApiClient::ApiClient(const std::string& baseUrl, std::shared_ptr<CallContext> call)
    : baseUrl_(baseUrl), call_(std::move(call)) {
    // Only one trailing slash is dropped, so a base ending in "//" keeps one.
    if (!baseUrl_.empty() && baseUrl_.back() == '/') {
        baseUrl_.pop_back();
    }
}

namespace {

std::string retryAfterOf(const Response& response) {
    if (response.headers() == nullptr) return "";
    for (const auto& header : *response.headers()) {
        // Header names are matched without regard to case, and the first match wins.
        if (strcasecmp(header.first.c_str(), "Retry-After") == 0) return header.second;
    }
    return "";
}

// The size of the file a request uploads, 0 for none.
size_t uploadBytesOf(const RequestConfig& config) {
    const auto type = config.headers_.find(ApiClient::ContentType);
    // Only an octet-stream request names a file in its body. Example: that content type with a
    // 2048-byte file at the body path gives 2048; a failed stat or an empty file gives 0.
    if (type == config.headers_.end() || type->second != ApiClient::OctetMediaType || config.body_.empty()) return 0;
    struct stat info {};
    return ::stat(config.body_.c_str(), &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
}

// Logs and waits when the policy repeats the attempt; false when it does not.
bool pauseBeforeRepeat(const RetryPolicy& policy, const RetryPolicy::Attempt& attempt) {
    // The policy receives the whole attempt record, including the time left on the call. When it
    // repeats, its delay is slept on this thread before true is returned.
    const RetryPolicy::Decision decision = policy.decide(attempt);
    if (!decision.retry) return false;
    ZEL_LOG(ZEL_LOG_WARN, "%s", RetryPolicy::logText(attempt, decision).c_str());
    std::this_thread::sleep_for(decision.delay);
    return true;
}

bool carriesBearerToken(const RequestConfig& config) {
    const auto authorization = config.headers_.find("Authorization");
    // A value counts when its first seven characters are "Bearer ", the word followed by one
    // space.
    return authorization != config.headers_.end() && authorization->second.compare(0, 7, "Bearer ") == 0;
}

}  // namespace

// One exchange, repeated while its outcome is unknown or transient and a
// repeat is safe: see RetryPolicy. The caller gets the last attempt's outcome.
Response* ApiClient::exchange(CallContext& call, const Request& request, const RequestConfig& config) {
    // The call must carry a context; request checks this before it calls here.
    P720Context& context = *call.context();
    // Upload bytes are counted once per exchange, not once per attempt.
    call.addUpload(uploadBytesOf(config));
    const RetryPolicy policy;
    // attempt.number starts at 1 and grows with each pass of the loop. The outcome fields are
    // rewritten after every failed or transient attempt, before the policy is asked.
    RetryPolicy::Attempt attempt{config.method_,
                                 RetryPolicy::carriesIdempotencyKey(config.headers_),
                                 CURLE_OK,
                                 true,
                                 0,
                                 "",
                                 1,
                                 std::chrono::milliseconds(0)};
    // The deadline is read once, so every attempt shares the call's single deadline instead of
    // getting a fresh allowance.
    const CallContext::Clock::time_point deadline = call.deadline();
    for (;; ++attempt.number) {
        // Settings are taken afresh for each attempt and then given the call's deadline.
        TransferSettings settings = context.transferSettings();
        settings.deadline = deadline;
        std::unique_ptr<Response> response;
        try {
            response.reset(context.transport()->execute(&request, settings));
        } catch (const TransportFailure& failure) {
            // A failure before libcurl ran (a refused file, a bad header) is never repeated.
            if (failure.code() < 0) throw;
            // A non-negative code is a libcurl result. Status and Retry-After are cleared because
            // no answer was read.
            attempt.result = static_cast<CURLcode>(failure.code());
            attempt.mayHaveReachedServer = failure.mayHaveReachedServer();
            attempt.status = 0;
            attempt.retryAfter.clear();
            attempt.timeLeft = call.remaining();
            // When the policy stops, the original failure is rethrown unchanged.
            if (!pauseBeforeRepeat(policy, attempt)) throw;
            continue;
        }
        // Only a transient status can lead to a repeat. Any other answer, success or error, is
        // returned at once, and the caller takes ownership.
        if (!RetryPolicy::transient(CURLE_OK, response->statusCode())) return response.release();
        attempt.result = CURLE_OK;
        attempt.mayHaveReachedServer = true;
        attempt.status = response->statusCode();
        attempt.retryAfter = retryAfterOf(*response);
        attempt.timeLeft = call.remaining();
        // When no repeat is decided, the last transient answer itself is returned, not an error.
        if (!pauseBeforeRepeat(policy, attempt)) return response.release();
    }
}

bool ApiClient::uploadable(const std::string& path) { return UploadFile::acceptable(path); }

// The caller owns the returned response. A non-2xx outcome never returns; it is thrown as an
// ExchangeFailure.
ApiResponse* ApiClient::request(const RequestConfig* requestConfig) {
    if (requestConfig == nullptr) {
        // Code -1 marks a failure before any transfer, and the false flag says the request did not
        // reach the server.
        throw TransportFailure(-1, "No request", false);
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

    // The client's own call context, which may be null, is passed to orCurrent. The chosen call
    // must hold a P720Context before any transfer.
    const std::shared_ptr<CallContext> call = CallContext::orCurrent(call_);
    if (call->context() == nullptr) {
        throw TransportFailure(-1, "Fail to get context", false);
    }
    std::unique_ptr<Response> raw;
    try {
        raw.reset(exchange(*call, *request, *requestConfig));
    } catch (TransportFailure& failure) {
        failure.setBearerToken(carriesBearerToken(*requestConfig));
        throw;
    }
    // The request is released before the answer is mapped, because nothing below reads it.
    request.reset();

    const int status = raw->statusCode();
    if (raw->code() == ResponseType::Success) {
        // The header lines are parsed only if the caller reads them.
        return new response::SuccessResponse(raw->body(), status, raw->pickHeaderBlock());
    }
    ExchangeOutcome outcome;
    outcome.responseClass = raw->code();
    outcome.status = status;
    if (raw->headers() != nullptr) outcome.headers = *raw->headers();
    outcome.body = raw->body();
    // An answer was received, so the request reached the server.
    outcome.mayHaveReachedServer = true;
    outcome.bearerToken = carriesBearerToken(*requestConfig);
    std::unique_ptr<ApiResponse> typed;
    // Each answer class gets its own typed object. Only its text from toStdString goes into the
    // thrown failure, while the outcome keeps the raw fields.
    switch (raw->code()) {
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
    // The raw response is released before the throw, because the outcome took its fields above.
    raw.reset();
    throw ExchangeFailure(typed->toStdString(), std::move(outcome));
}

}  // namespace http
}  // namespace zelconnector
}  // namespace tarvex
