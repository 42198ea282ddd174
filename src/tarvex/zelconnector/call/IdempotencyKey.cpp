/*
 * Builds keys in the UUID version 7 layout. A 48-bit Unix millisecond timestamp comes first, then
 * the version digit 7, 12 random bits, the variant bits 10 with 14 random bits, and 48 more random
 * bits. Ten bytes from the kernel supply the random parts.
 */
#include "tarvex/zelconnector/call/IdempotencyKey.h"

#include <sys/random.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace tarvex {
namespace zelconnector {

std::string IdempotencyKey::generate() {
    unsigned char bytes[10] = {};
    fillRandom(bytes, sizeof(bytes));
    // The ten bytes split into 2 for randA, 2 for randB and the last 6 for randC.
    std::uint16_t randA = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    std::uint16_t randB = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
    std::uint64_t randC = 0;
    for (std::size_t i = 4; i < sizeof(bytes); ++i) {
        randC = randC << 8 | bytes[i];
    }
    return format(unixMillisNow(), randA, randB, randC);
}

std::string IdempotencyKey::format(std::uint64_t unixMillis, std::uint16_t randA, std::uint16_t randB,
                                   std::uint64_t randC) {
    // Only the low 48 bits of the time are kept, so the time fills exactly the first 12 hex
    // digits.
    const std::uint64_t ms = unixMillis & 0xFFFFFFFFFFFFULL;
    char text[37];
    // For ms 0x0123456789AB the key starts "01234567-89ab-7". randB masked to 14 bits and ORed
    // with 0x8000 makes the fourth group start with 8, 9, a or b.
    std::snprintf(text, sizeof(text), "%08x-%04x-7%03x-%04x-%012llx", static_cast<unsigned>(ms >> 16),
                  static_cast<unsigned>(ms & 0xFFFF), static_cast<unsigned>(randA & 0x0FFF),
                  static_cast<unsigned>((randB & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(randC & 0xFFFFFFFFFFFFULL));
    // The 36 characters without the terminating NUL.
    return std::string(text, 36);
}

std::uint64_t IdempotencyKey::unixMillisNow() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000ULL + static_cast<std::uint64_t>(now.tv_usec) / 1000ULL;
}

// Drawn afresh from the kernel for every key: no state is kept, so forked
// processes and concurrent callers never share a sequence.
void IdempotencyKey::fillRandom(unsigned char* buffer, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length) {
        ssize_t n = getrandom(buffer + filled, length - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        // Any other error, or a zero return, stops the loop; the bytes still missing come from
        // std::random_device below.
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < length) {
        std::random_device device;
        for (std::size_t i = filled; i < length; ++i) {
            buffer[i] = static_cast<unsigned char>(device());
        }
    }
}

}  // namespace zelconnector
}  // namespace tarvex
