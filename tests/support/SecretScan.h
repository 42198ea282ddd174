// Checks that no secret the platform simulator handed out reaches the library's log.
//
// Linked into every test binary that starts the simulator: its gtest environment sends
// the library's log records, at the trace level, to a file for the whole run (unless
// ZEL_LOG_FILE is already set), collects the access and refresh tokens the simulator
// reports as issued (before each reset and stop, since a reset forgets them) and the
// terminal's private key, and at the end fails the run when any of them appears in that
// log or in the records of a LogCapture.
#ifndef ZEL_TESTS_SUPPORT_SECRETSCAN_H
#define ZEL_TESTS_SUPPORT_SECRETSCAN_H

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zeltest {

class SecretScan {
public:
    // Tokens of a simulator's /control/state document.
    static void rememberIssued(const nlohmann::json& state);
    // The base64 lines of a PEM private key.
    static void rememberKeyFile(const std::string& pemPath);
    // Log text written outside the run's log file (a LogCapture's records).
    static void addLogText(const std::string& text);

    // A live source of secrets (a running simulator), asked once more at the end.
    static int watch(std::function<void()> harvest);
    static void unwatch(int id);

    // Secret values found in `text` (shortened for the report).
    static std::vector<std::string> findIn(const std::string& text);
};

}  // namespace zeltest

#endif
