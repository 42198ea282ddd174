#ifndef TARVEX_ZELCONNECTOR_ENVIRONMENTNAME_H
#define TARVEX_ZELCONNECTOR_ENVIRONMENTNAME_H

#include <string>

namespace tarvex {
namespace zelconnector {

// The "zelEnvironment" setting becomes part of every service host name, so it
// must be one or more DNS labels: "a"-"z", "0"-"9" and "-", 1 to 63
// characters each, separated by single dots.
class EnvironmentName {
public:
    static const char* const SETTING;  // "zelEnvironment"

    static bool isValid(const std::string& name);

    // `name` itself when valid; otherwise throws std::runtime_error carrying
    // an "Exception" record (code 15) that names the setting.
    static const std::string& checked(const std::string& name);
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
