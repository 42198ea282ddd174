/*
 * Keeps a process-wide store of secrets: tokens taken from simulator state, and body lines of
 * client key files. At the end of the gtest run, it searches the library's log file and any extra
 * text handed in by LogCapture for those secrets. Sources registered with watch() are run at
 * TearDown, so simulators that are still running contribute their latest tokens before the search.
 * The environment's SetUp points ZEL_LOG_FILE at a scratch file when it is not already set, so the
 * log can be read at the end.
 */
#include "SecretScan.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace zeltest {
namespace {

struct Store {
    std::mutex mutex;
    std::set<std::string> secrets;
    std::string extraLog;
    std::map<int, std::function<void()>> sources;
    int nextId = 1;
};

Store& store() {
    static Store* s = new Store();  // outlives every static destructor that may still harvest
    return *s;
}

void remember(const std::string& secret) {
    // Short values could match unrelated text by chance; every token is far longer.
    if (secret.size() < 16) return;
    std::lock_guard<std::mutex> lock(store().mutex);
    store().secrets.insert(secret);
}

class SecretScanEnvironment : public ::testing::Environment {
public:
    // An existing ZEL_LOG_FILE is kept. Otherwise a scratch log at level 6 is set before any test
    // runs, so the library writes where TearDown will read.
    void SetUp() override {
        const char* current = std::getenv("ZEL_LOG_FILE");
        if (current != nullptr && *current != '\0') {
            logFile_ = current;
            return;
        }
        dir_.reset(new ScratchDir());
        logFile_ = *dir_ / "zelconnector.log";
        ::setenv("ZEL_LOG_FILE", logFile_.c_str(), 1);
        ::setenv("ZEL_LOG_LEVEL", "6", 1);
    }

    void TearDown() override {
        // The callbacks are copied under the lock and called after releasing it, because they call
        // remember(), which takes the same non-recursive mutex.
        std::vector<std::function<void()>> sources;
        {
            std::lock_guard<std::mutex> lock(store().mutex);
            for (const auto& source : store().sources) sources.push_back(source.second);
        }
        for (const auto& harvest : sources) harvest();

        std::string text = readFile(logFile_);
        {
            std::lock_guard<std::mutex> lock(store().mutex);
            text += store().extraLog;
        }
        // findIn reports only the first 12 characters plus "...", so a failure message never
        // prints a whole secret.
        const std::vector<std::string> found = SecretScan::findIn(text);
        for (const std::string& secret : found) {
            ADD_FAILURE() << "a secret issued by the simulator is in the library's log (" << logFile_
                          << "): " << secret;
        }
    }

private:
    std::unique_ptr<ScratchDir> dir_;
    std::string logFile_;
};

::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new SecretScanEnvironment);

}  // namespace

void SecretScan::rememberIssued(const nlohmann::json& state) {
    (void)registered;
    if (!state.is_object()) return;
    // Entries that are not objects, and values that are not strings, are skipped.
    for (const char* list : {"tokens", "registrations"}) {
        if (!state.contains(list) || !state[list].is_array()) continue;
        for (const auto& entry : state[list]) {
            for (const char* key : {"accessToken", "refreshToken"}) {
                if (entry.is_object() && entry.contains(key) && entry[key].is_string()) remember(entry[key]);
            }
        }
    }
}

void SecretScan::rememberKeyFile(const std::string& pemPath) {
    std::istringstream in(readFile(pemPath));
    for (std::string line; std::getline(in, line);) {
        // PEM boundary lines and lines shorter than 40 characters are skipped. For example, a
        // 64-character base64 body line is remembered, while "-----BEGIN ...-----" is not.
        if (line.rfind("-----", 0) != 0 && line.size() >= 40) remember(line);
    }
}

void SecretScan::addLogText(const std::string& text) {
    std::lock_guard<std::mutex> lock(store().mutex);
    store().extraLog += text;
}

int SecretScan::watch(std::function<void()> harvest) {
    std::lock_guard<std::mutex> lock(store().mutex);
    // Ids start at 1 and only grow, so 0 is never handed out; PlatformSim uses 0 to mean "not
    // watching".
    const int id = store().nextId++;
    store().sources[id] = std::move(harvest);
    return id;
}

void SecretScan::unwatch(int id) {
    std::lock_guard<std::mutex> lock(store().mutex);
    store().sources.erase(id);
}

std::vector<std::string> SecretScan::findIn(const std::string& text) {
    std::lock_guard<std::mutex> lock(store().mutex);
    std::vector<std::string> found;
    for (const std::string& secret : store().secrets) {
        if (text.find(secret) != std::string::npos) found.push_back(secret.substr(0, 12) + "...");
    }
    return found;
}

}  // namespace zeltest
