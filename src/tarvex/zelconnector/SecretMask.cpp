#include "tarvex/zelconnector/SecretMask.h"

#include <cctype>
#include <cstring>

namespace tarvex {
namespace zelconnector {

namespace {

struct SecretKey {
  const char *name;
  bool spaced; // the value may hold blanks, as a header value such as "Bearer
               // x" does
};

const SecretKey SECRET_KEYS[] = {
    {"access_token", false},  {"refresh_token", false}, {"id_token", false},
    {"client_secret", false}, {"accessToken", false},   {"refreshToken", false},
    {"idToken", false},       {"clientSecret", false},  {"authorization", true},
};

bool oneOf(char c, const char *set) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool equalsIgnoringCase(const std::string &text, size_t at, const char *name,
                        size_t length) {
  if (at + length > text.size())
    return false;
  for (size_t k = 0; k < length; ++k) {
    if (std::tolower(static_cast<unsigned char>(text[at + k])) !=
        std::tolower(static_cast<unsigned char>(name[k]))) {
      return false;
    }
  }
  return true;
}

// The credential name that starts at `at` as a whole word, or null.
const SecretKey *keyAt(const std::string &text, size_t at, size_t &length) {
  if (at > 0 && isNameChar(text[at - 1]))
    return nullptr;
  for (const SecretKey &key : SECRET_KEYS) {
    length = std::strlen(key.name);
    if (equalsIgnoringCase(text, at, key.name, length) &&
        (at + length == text.size() || !isNameChar(text[at + length]))) {
      return &key;
    }
  }
  return nullptr;
}

// End of a value that starts at `from`: a quote (also an escaped one, at any
// depth of escaping) or a separator of JSON, form, header or markup text.
size_t valueEnd(const std::string &text, size_t from, bool spaced) {
  size_t j = from;
  while (j < text.size()) {
    char c = text[j];
    if (c == '\\') {
      size_t k = j;
      while (k < text.size() && text[k] == '\\')
        ++k;
      if (k >= text.size() || text[k] == '"')
        return j;
      j = k + 1; // an escape such as "\/" belongs to the value
      continue;
    }
    if (c == '\0' || oneOf(c, "\"'&,;}]<>\r\n"))
      return j;
    if ((c == ' ' || c == '\t') && !spaced)
      return j;
    ++j;
  }
  return j;
}

bool isWord(const std::string &value, const char *word) {
  return value.compare(0, std::strlen(word), word) == 0 &&
         value.size() == std::strlen(word);
}

// An unquoted JSON literal or number: not a secret, and masking it would make
// the text invalid JSON.
bool isJsonLiteral(const std::string &value) {
  if (value.empty())
    return true;
  if (value[0] == '{' || value[0] == '[')
    return true;
  if (isWord(value, "null") || isWord(value, "true") || isWord(value, "false"))
    return true;
  for (char c : value) {
    if (!oneOf(c, "0123456789+-.eE"))
      return false;
  }
  return true;
}

} // namespace

const char *const SecretMask::MASK = "***";

std::string SecretMask::mask(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 0;
    const SecretKey *key = keyAt(text, i, length);
    if (key == nullptr) {
      out += text[i++];
      continue;
    }
    size_t j = i + length;
    while (j < text.size() && oneOf(text[j], "\"'\\ \t"))
      ++j;
    if (j >= text.size() || (text[j] != ':' && text[j] != '=')) {
      out.append(text, i, length); // the bare word, not a member
      i += length;
      continue;
    }
    ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
      ++j;
    bool quoted = false;
    while (j < text.size() &&
           (text[j] == '\\' || text[j] == '"' || text[j] == '\'')) {
      quoted = quoted || text[j] != '\\';
      ++j;
    }
    size_t end = valueEnd(text, j, key->spaced);
    if (j == end || (!quoted && isJsonLiteral(text.substr(j, end - j)))) {
      out.append(text, i, end - i);
    } else {
      out.append(text, i, j - i);
      out += MASK;
    }
    i = end;
  }
  return out;
}

std::string SecretMask::maskValues(const std::string &text,
                                   const std::vector<std::string> &secrets) {
  std::string out = text;
  for (const std::string &secret : secrets) {
    if (secret.size() < MIN_SECRET_LENGTH)
      continue;
    size_t at = 0;
    while ((at = out.find(secret, at)) != std::string::npos) {
      out.replace(at, secret.size(), MASK);
      at += std::strlen(MASK);
    }
  }
  return out;
}

} // namespace zelconnector
} // namespace tarvex
