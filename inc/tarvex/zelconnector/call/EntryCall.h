#ifndef TARVEX_ZELCONNECTOR_ENTRYCALL_H
#define TARVEX_ZELCONNECTOR_ENTRYCALL_H

#include "tarvex/zelconnector/call/CallContext.h"
#include "tarvex/zelconnector/call/RecordFailure.h"
#include "tarvex/zelconnector/logging/DeviceClock.h"
#include "tarvex/zelconnector/threads/ChildCryptoContext.h"
#include "zel_connector.h"

#include <exception>
#include <memory>
#include <string>

namespace tarvex {
namespace zelconnector {

// The frame shared by the exported functions that answer through a callback:
// the argument checks with their codes and messages, the error log format
// ("<name> %s"), and a guarded run that calls the callback exactly once and
// lets no exception of any kind leave the library.
//
//   EntryCall call("getSearchFields", context, callback);
//   call.run([&] {
//       if (!call.checkPath(path) || !call.checkMerchantId(merchantId)) return;
//       std::unique_ptr<Transactions> facade(initializeTransactions(call.bind(path)));
//       call.succeed(facade->getSearchFields(merchantId));
//   });
class EntryCall {
public:
    EntryCall(const char* name, void* context, ZELCallback callback) noexcept;
    EntryCall(const EntryCall&) = delete;
    EntryCall& operator=(const EntryCall&) = delete;

    // Runs `body`, then calls the callback once with the outcome. A null
    // callback returns at once. The error record of a RecordFailure (the
    // service failures, the token manager's, the lock timeouts) reaches the
    // callback unchanged with code 15; any other exception becomes an
    // "Exception" record with code 15 and the exception's text as message,
    // whatever that text looks like. Thread cancellation
    // (abi::__forced_unwind) is the one unwinding let through, as it must be.
    //
    // The body runs under the call's CallContext, made here: the call's
    // deadline counts from now; bind() adds the path's context. Calls run in
    // parallel; the one lock a call may wait for on the network's account is
    // its merchant's token exchange (docs/architecture.md). No lock is held
    // while the callback runs, which may therefore call any exported function
    // or wait for a thread that does. The call context, and with it the path's
    // context, is released before the callback runs. In a child made by fork
    // the body's OpenSSL work runs on the child's own context
    // (ChildCryptoContext); the callback runs on the thread's usual one.
    template <typename Body>
    void run(Body&& body) {
        if (callback_ == nullptr) {
            return;
        }
        DeviceClock::check();
        try {
            const ChildCryptoContext crypto;
            call_ = std::make_shared<CallContext>();
            body();
        } catch (const RecordFailure& e) {
            failWith(e.what());
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            if (cancelling()) {
                call_.reset();
                throw;  // thread cancellation must unwind
            }
            fail(nullptr);
        }
        if (!decided_) {
            fail("the operation ended without a result");
        }
        call_.reset();
        deliver();
    }

    // The call's context, bound to the context of `path` (checked before);
    // handed to the facade and from there to everything the call reaches.
    std::shared_ptr<CallContext> bind(const char* path);

    // Each check reports a failure through the callback (logged at level 3
    // with the error format) and returns false; true means the argument passed.
    bool checkPath(const char* path);                                   // null or "": 16 "path is empty"
    bool checkMerchantId(const char* merchantId);                       // 7 "merchantId is not a valid UUID"
    bool checkId(const char* id, ErrorCode code, const char* message);  // UUID rule
    bool checkJson(const char* text, const char* message);              // null or not JSON: 8
    // As checkJson, keeping the parsed document for the call (CheckedMessage).
    bool checkMessage(const char* text, const char* message);
    bool checkPresent(const char* text, const char* message);  // null: 16
    bool reject(ErrorCode code, const char* message);          // always false

    void succeed(const std::string& result);

private:
    // True inside a catch (...) handler that caught the unwinding of a
    // cancelled thread: a foreign exception, the one kind without a
    // std::exception_ptr. (A handler for abi::__forced_unwind would bind a
    // reference to no object, which UndefinedBehaviorSanitizer reports.)
    static bool cancelling() { return !std::current_exception(); }

    // An "Exception" record (code 15) with `what` as message (null: "unknown exception").
    void fail(const char* what);
    // Ends the call with code 15 and `record`, masked and logged.
    void failWith(const std::string& record);
    // The outcome when even the error record cannot be built (out of memory).
    void fallBack();
    // Keeps the outcome for deliver(); the first one decided wins.
    void decide(ErrorCode code, const char* message);
    void deliver();

    const char* name_;
    std::shared_ptr<CallContext> call_;
    void* context_;
    ZELCallback callback_;
    bool decided_;
    ErrorCode code_;
    std::string message_;
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
