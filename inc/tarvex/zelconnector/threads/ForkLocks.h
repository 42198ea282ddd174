#ifndef TARVEX_ZELCONNECTOR_FORKLOCKS_H
#define TARVEX_ZELCONNECTOR_FORKLOCKS_H

#include <mutex>

namespace tarvex {
namespace zelconnector {

// The library's short locks, made so that a child made by fork() finds every
// one of them free and what it guards whole: a fork handler takes them all
// before fork() and releases them after it, in the parent and in the child.
//
// The mutexes live in one fixed table made before any code runs; nothing is
// registered or unregistered at run time, so an object that owns such a lock
// may be made or destroyed under any other lock. A kind of lock owned by
// instances (a pool, a context) has several stripes shared out among them:
// two instances may share a mutex, which is harmless as a thread never holds
// two locks of one kind at once.
class ForkLocks {
public:
    // In the order the fork handler takes them, which is the order a thread
    // may nest them: a thread holding one of them takes only kinds listed
    // after it.
    enum Kind {
        PROXY_WRITER,       // one setProxySettings change at a time (file I/O)
        TLS_PROFILE,        // HttpClient::profileLock_ (per client; file I/O)
        PLATFORM_PROFILES,  // the platform's named profiles, taken under TLS_PROFILE
        RECENT_CONTEXTS,
        CONTEXT,  // P720Context::lock_ (per context)
        URL_CACHE,
        SECRETS,
        TOKEN_CHARACTERS,
        HANDLE_POOL,   // CurlHandlePool::lock_ (per pool)
        PARSED_FILE,   // ParsedFileCache::lock_ (per cache)
        LAST_DECODED,  // AccessToken's last decoded claims
        CHILD_CRYPTO,  // ChildCryptoContext's context of a forked child
        SHARE_DATA,    // ConnectionShare: SHARE_DATA + libcurl's lock data, per share
        KINDS = SHARE_DATA + 8
    };
    static constexpr int STRIPES = 8;

    // The one lock of a kind that is process-wide.
    static std::mutex& single(Kind kind);
    // A stripe for a new instance; instances made one after another get
    // different stripes.
    static int nextStripe(Kind kind);
    static std::mutex& stripe(Kind kind, int stripe);
    // Both in one: for an instance with one lock of its kind.
    static std::mutex& forInstance(Kind kind) { return stripe(kind, nextStripe(kind)); }

    // How many times this process is a child made by fork() since the
    // library loaded: 0 in the process that loaded it, 1 in its children, ...
    static unsigned forks();
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
