#ifndef ZEL_FUZZ_FUZZSUPPORT_H
#define ZEL_FUZZ_FUZZSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelfuzz {

// Every log record is formatted (level 6 lets the traces with their fuzzed
// arguments run through the formatter) and thrown away.
inline void quietLogging() {
    setenv("ZEL_LOG_LEVEL", "6", 1);
    setenv("ZEL_LOG_FILE", "/dev/null", 1);
}

// A broken invariant: print it and abort, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool condition, const char* what, const std::string& detail = std::string()) {
    if (!condition) fail(what, detail);
}

}  // namespace zelfuzz

#define ZEL_FUZZ_INIT                                  \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    zelfuzz::quietLogging();                           \
    return 0;                                          \
  }

#endif
