/*
 * Works out a call's deadline from three inputs: when the call started, how many bytes it has
 * uploaded so far, and the transfer limits of its bound context. When no context is bound, default
 * limits are used. Each query builds the schedule anew, so a later bind or upload is reflected.
 * orCurrent gives callers that pass no call one built on the current context.
 */
#include "tarvex/zelconnector/call/CallContext.h"

#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/policy/TransferDeadline.h"
#include "tarvex/zelconnector/http/policy/TransferLimits.h"

#include <utility>

namespace tarvex {
namespace zelconnector {

CallContext::CallContext() : CallContext(nullptr) {}

// start_ is taken here, so a call's deadline runs from the moment the CallContext is constructed.
CallContext::CallContext(std::shared_ptr<P720Context> context)
    : start_(Clock::now()), uploadBytes_(0), context_(std::move(context)) {}

CallContext::~CallContext() = default;

P720Context& CallContext::bind(const std::string& path) {
    // Replaces any earlier context, so later deadline and remaining queries use the new context's
    // limits.
    context_ = P720Context::forPath(path);
    return *context_;
}

namespace {

// The limits are read each time: tests shorten them through the context.
http::TransferDeadline scheduleOf(P720Context* context, std::size_t uploadBytes, CallContext::Clock::time_point start) {
    return http::TransferDeadline(context != nullptr ? context->transferLimits() : http::TransferLimits(), uploadBytes,
                                  start);
}

}  // namespace

CallContext::Clock::time_point CallContext::deadline() const {
    return scheduleOf(context_.get(), uploadBytes_, start_).at();
}

std::chrono::milliseconds CallContext::remaining(Clock::time_point now) const {
    return scheduleOf(context_.get(), uploadBytes_, start_).remaining(now);
}

// The count only grows, and it is passed to every later schedule this object builds.
void CallContext::addUpload(std::size_t bytes) { uploadBytes_ += bytes; }

std::shared_ptr<CallContext> CallContext::orCurrent(const std::shared_ptr<CallContext>& call) {
    if (call) return call;
    // The new call gets its own start time of now, so its deadline does not depend on any earlier
    // call.
    return std::make_shared<CallContext>(P720Context::current());
}

}  // namespace zelconnector
}  // namespace tarvex
