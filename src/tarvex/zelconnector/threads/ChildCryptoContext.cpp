#include "tarvex/zelconnector/threads/ChildCryptoContext.h"

#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <openssl/crypto.h>

#include <mutex>
#include <vector>

namespace tarvex {
namespace zelconnector {

namespace {

struct Made {
    OSSL_LIB_CTX* context = nullptr;
    unsigned forks = 0;  // ForkLocks::forks() when it was made
};

// Contexts are never freed: objects made in one (a pooled connection's TLS
// state) may outlive any call, and a child forked from a child still holds
// its parent's. Reachable from here for the process's life.
std::vector<OSSL_LIB_CTX*>& keptContexts() {
    static auto* kept = new std::vector<OSSL_LIB_CTX*>();
    return *kept;
}

}  // namespace

OSSL_LIB_CTX* ChildCryptoContext::ofThisChild() {
    const unsigned forks = ForkLocks::forks();
    if (forks == 0) return nullptr;
    static Made made;
    std::lock_guard<std::mutex> guard(ForkLocks::single(ForkLocks::CHILD_CRYPTO));
    if (made.context == nullptr || made.forks != forks) {
        made.context = OSSL_LIB_CTX_new();
        made.forks = forks;
        if (made.context != nullptr) keptContexts().push_back(made.context);
    }
    return made.context;
}

ChildCryptoContext::ChildCryptoContext() : previous_(nullptr) {
    OSSL_LIB_CTX* const own = ofThisChild();
    if (own != nullptr) previous_ = OSSL_LIB_CTX_set0_default(own);
}

ChildCryptoContext::~ChildCryptoContext() {
    if (previous_ != nullptr) OSSL_LIB_CTX_set0_default(previous_);
}

}  // namespace zelconnector
}  // namespace tarvex
