#ifndef TARVEX_ZELCONNECTOR_CHILDCRYPTOCONTEXT_H
#define TARVEX_ZELCONNECTOR_CHILDCRYPTOCONTEXT_H

#include <openssl/types.h>

namespace tarvex {
namespace zelconnector {

// OpenSSL keeps its shared state (algorithm tables, extra-data registry,
// random generators) behind locks that fork() does not take: a child made
// while another thread was inside OpenSSL, in a handshake or reading a
// certificate, can find one of them held for ever by a thread that does not
// exist in it. So in a child made by fork, calls run on an OpenSSL library
// context made in that child, whose locks no parent thread ever held: every
// handshake, certificate and digest of the call uses it, as libcurl and the
// library ask OpenSSL for the default context, which is the calling
// thread's own while a ChildCryptoContext lives. A child of that child makes
// its own again. In the process that loaded the library nothing changes.
//
// One per call, on the calling thread's stack:
//   ChildCryptoContext crypto;   // the call's OpenSSL work from here on
class ChildCryptoContext {
public:
    ChildCryptoContext();
    // Gives the thread back the default context it had.
    ~ChildCryptoContext();
    ChildCryptoContext(const ChildCryptoContext&) = delete;
    ChildCryptoContext& operator=(const ChildCryptoContext&) = delete;

private:
    // The context of this child, made at its first call; null where the
    // process has not forked, or where OpenSSL could not make one (the call
    // then uses the process's default, as it would without a fork).
    static OSSL_LIB_CTX* ofThisChild();

    OSSL_LIB_CTX* previous_;  // the thread's default before; null: not swapped
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
