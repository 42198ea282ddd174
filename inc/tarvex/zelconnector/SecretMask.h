#ifndef TARVEX_ZELCONNECTOR_SECRETMASK_H
#define TARVEX_ZELCONNECTOR_SECRETMASK_H

#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// Hides credentials in texts that go to the log or travel inside error records.
// Works on raw text, so it handles JSON, JSON escaped inside a JSON string (a
// response body inside an envelope), form and query encoding and header lines.
class SecretMask {
public:
  static const char *const MASK;

  // Replaces the value of every credential member ("access_token",
  // "refresh_token", "id_token", "client_secret", their camelCase forms,
  // "Authorization" and "Proxy-Authorization", names compared without case)
  // by MASK. JSON literals (null, true, false, numbers, objects) are left.
  static std::string mask(const std::string &text);

  // Replaces every occurrence of each known secret by MASK; secrets shorter
  // than MIN_SECRET_LENGTH are ignored, since masking them would destroy the
  // text without protecting anything.
  static std::string maskValues(const std::string &text,
                                const std::vector<std::string> &secrets);

  static constexpr size_t MIN_SECRET_LENGTH = 6;
};

} // namespace zelconnector
} // namespace tarvex

#endif
