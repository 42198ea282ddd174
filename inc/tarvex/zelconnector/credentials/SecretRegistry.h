#ifndef TARVEX_ZELCONNECTOR_SECRETREGISTRY_H
#define TARVEX_ZELCONNECTOR_SECRETREGISTRY_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {
namespace zelconnector {

// The credential values this process holds (access and refresh tokens, client
// identifiers), so that every log record and error record can hide them
// wherever a text quotes them: as they are, JSON-escaped, percent-encoded
// (either case of hex digits) and in base64, standard and URL-safe, at each
// of the three alignments within a longer encoded text (the characters that
// depend on the value's bytes alone). Process-wide and thread-safe; the newest
// CAPACITY values are kept.
class SecretRegistry {
public:
    static constexpr std::size_t CAPACITY = 128;
    // Longer values are not kept: a credential is never that long, and masking
    // would cost more than it protects.
    static constexpr std::size_t MAX_SECRET_LENGTH = 16 * 1024;

    // Values shorter than SecretMask::MIN_SECRET_LENGTH are ignored.
    static void add(const std::string& value);

    // `text` with every occurrence of a known value, in any of its spellings,
    // replaced by SecretMask::MASK.
    static std::string mask(const std::string& text);

    // Length of the longest known value or spelling (0 when none is known).
    static std::size_t longest();

    // Changes whenever the known values change: a text masked at one
    // generation is masked the same way while it lasts.
    static std::uint64_t generation();

    // Forgets every value.
    static void clear();
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
