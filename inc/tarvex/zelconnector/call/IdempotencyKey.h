#ifndef TARVEX_ZELCONNECTOR_IDEMPOTENCYKEY_H
#define TARVEX_ZELCONNECTOR_IDEMPOTENCYKEY_H

#include <cstdint>
#include <string>

namespace tarvex {
namespace zelconnector {

// Idempotency keys of transaction creations: time-ordered UUIDs of version 7
// (RFC 9562), "tttttttt-tttt-7rrr-vrrr-rrrrrrrrrrrr" in lower-case hex, with
// the 48-bit Unix time in milliseconds, the version digit 7, the variant bits
// 10 and 74 random bits. The random bits come from the operating system's
// generator; the application's rand()/srand() state is never touched.
class IdempotencyKey {
public:
    static std::string generate();

    // The layout itself: the low 48 bits of `unixMillis`, then the low 12, 14
    // and 48 bits of the three random values.
    static std::string format(std::uint64_t unixMillis, std::uint16_t randA, std::uint16_t randB, std::uint64_t randC);

private:
    static std::uint64_t unixMillisNow();
    static void fillRandom(unsigned char* buffer, std::size_t length);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
