#ifndef TARVEX_ZELCONNECTOR_CALLCONTEXT_H
#define TARVEX_ZELCONNECTOR_CALLCONTEXT_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

class P720Context;

// The state of one exported call, made when the call starts (EntryCall::run)
// and handed down explicitly to the facade, the API clients, the transport
// and the token manager: the context of the call's path, held until the call
// ends; the call's deadline, counted from its start under the context's
// limits; and the upload allowance that extends it for the files the call
// sends. Used by the thread of its call only.
class CallContext {
public:
    using Clock = std::chrono::steady_clock;

    // A call that starts now and is bound to no path yet.
    CallContext();
    // A call that starts now on `context` (may be null: no path bound).
    explicit CallContext(std::shared_ptr<P720Context> context);
    ~CallContext();
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

    // Binds the call to the context of `path` (P720Context::forPath) and returns it.
    P720Context& bind(const std::string& path);
    // The context of the call's path; null before bind().
    P720Context* context() const { return context_.get(); }

    // When the call must end: its start, plus the call limit of its context
    // (the default limit before bind()), plus the allowance of its uploads.
    Clock::time_point deadline() const;
    std::chrono::milliseconds remaining(Clock::time_point now = Clock::now()) const;
    // Extends the deadline by the allowance of a file the call uploads.
    void addUpload(std::size_t bytes);

    // `call`, or for callers of the written interface (who bind a path with
    // P720Context::getInstance(path) and then use the classes directly) a
    // call that starts now on the context P720Context::getInstance() gives.
    static std::shared_ptr<CallContext> orCurrent(const std::shared_ptr<CallContext>& call);

private:
    Clock::time_point start_;
    std::size_t uploadBytes_;
    std::shared_ptr<P720Context> context_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
