// Damaged files and folders under the application path, against the platform
// simulator: the library neither crashes nor loses what it stored before.
// File modes are set by this process and obeyed in a child process that drops
// the capabilities overriding them, so that the cases also hold when the tests
// run as root (as in CI).
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "proxy_settings.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/http/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::http::HttpClient;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string EARLIER = "1d2e3f40-5a6b-4c7d-8e9f-0a1b2c3d4e5f";   // stored before the damage
const std::string MERCHANT = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";  // asked for after it
const std::string TOKEN_DIR = "/ZEL_TMP";
const std::string TOKEN_FILE = "/ZEL_TMP/p720_services.json";
const std::string PARAMETERS_FILE = "/P720Parameters.json";

// The merchant's token, or the error text thrown instead.
struct Answer {
    std::string token;
    std::string error;
};

Answer askToken(const std::string& appDir, const std::string& merchant) {
    Answer answer;
    try {
        P720Context* context = P720Context::getInstance(appDir);
        HttpClient::TransferLimits limits;
        limits.connectTimeoutMs = 3000;
        limits.lowSpeedTimeSeconds = 2;
        context->setTransferLimits(limits);
        answer.token = context->getToken(merchant);
    } catch (const std::runtime_error& e) {
        answer.error = e.what();
    }
    return answer;
}

// Asks in a child process bound by file modes; true when a token came back.
bool childGetsToken(const std::string& appDir, const std::string& merchant) {
    return zeltest::runBoundByFileModes([&] {
               const Answer answer = askToken(appDir, merchant);
               if (answer.token.empty()) std::fprintf(stderr, "no token: %s\n", answer.error.c_str());
               ::_exit(answer.token.empty() ? 3 : 0);
           }) == 0;
}

Json storedTokens(const std::string& appDir) {
    return Json::parse(zeltest::readFile(appDir + TOKEN_FILE), nullptr, false);
}

// Changes a mode for one scope, so that the folders can be removed afterwards.
class ModeScope {
public:
    ModeScope(std::string path, mode_t mode) : path_(std::move(path)), saved_(zeltest::fileMode(path_)) {
        ::chmod(path_.c_str(), mode);
    }
    ~ModeScope() { ::chmod(path_.c_str(), static_cast<mode_t>(saved_)); }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    std::string path_;
    int saved_;
};

struct Proxy {
    std::string host;
    int port = 0;
    int type = DIRECT;
    bool operator==(const Proxy& other) const { return host == other.host && port == other.port && type == other.type; }
};

Proxy readProxy(const std::string& appDir) {
    ProxySettings settings{};
    getProxySettings(appDir.c_str(), &settings);
    Proxy proxy{settings.host != nullptr ? settings.host : "", settings.port, settings.type};
    freeProxySettings(&settings);
    return proxy;
}

void storeProxy(const std::string& appDir, const Proxy& proxy) {
    ProxySettings settings{};
    initProxySettings(&settings, proxy.host.c_str(), proxy.host.size(), proxy.port, static_cast<ProxyType>(proxy.type));
    setProxySettings(appDir.c_str(), &settings);
    freeProxySettings(&settings);
}

}  // namespace

class DamagedState : public ::testing::Test {
protected:
    void SetUp() override {
        sim().reset();
        appDir_ = sim().makeAppDir();
        // Something stored earlier, which no damage below may cost.
        ASSERT_FALSE(askToken(appDir_, EARLIER).token.empty());
        earlierTokens_ = zeltest::readFile(appDir_ + TOKEN_FILE);
        ASSERT_TRUE(storedTokens(appDir_).contains(EARLIER));
        forgetContext();
    }
    // The next ask builds a fresh context, as a new process would.
    static void forgetContext() { P720Context::getInstance(sim().makeAppDir()); }
    static PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

    std::string appDir_;
    std::string earlierTokens_;
};

// A token file whose content is unusable: the device registers again and the
// file is rewritten whole with what could be obtained.
TEST_F(DamagedState, UnusableTokenFileIsReplacedOnTheNextStore) {
    for (const std::string& content : {std::string("{\"") + EARLIER + "\":{\"accessToken\":", std::string(),
                                       std::string("[1,2,3]"), std::string("\0\xff\xfe", 3)}) {
        zeltest::writeFile(appDir_ + TOKEN_FILE, content);
        const Answer answer = askToken(appDir_, MERCHANT);
        EXPECT_FALSE(answer.token.empty()) << answer.error;
        const Json stored = storedTokens(appDir_);
        ASSERT_TRUE(stored.is_object()) << content;
        EXPECT_EQ(answer.token, stored[MERCHANT].value("accessToken", "")) << content;
        forgetContext();
    }
}

// Where the token file cannot be read or written, the call still gets its
// token from the service and what was stored before stays as it was.
TEST_F(DamagedState, ProtectedTokenFileKeepsWhatWasStored) {
    const struct {
        const char* name;
        std::string path;
        mode_t mode;
    } cases[] = {
        {"read-only token file", TOKEN_FILE, 0400},
        {"unreadable token file", TOKEN_FILE, 0000},
        {"read-only token folder", TOKEN_DIR, 0500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        {
            ModeScope protect(appDir_ + c.path, c.mode);
            EXPECT_TRUE(childGetsToken(appDir_, MERCHANT));
        }
        EXPECT_EQ(earlierTokens_, zeltest::readFile(appDir_ + TOKEN_FILE));
    }

    SCOPED_TRACE("a folder in place of the token file");
    std::filesystem::remove(appDir_ + TOKEN_FILE);
    std::filesystem::create_directory(appDir_ + TOKEN_FILE);
    const Answer answer = askToken(appDir_, MERCHANT);
    EXPECT_FALSE(answer.token.empty()) << answer.error;
    EXPECT_TRUE(std::filesystem::is_directory(appDir_ + TOKEN_FILE));
}

// A missing application folder cannot be created (its parent is missing too):
// without a parameters file the hosts are not rerouted and the exchange fails
// cleanly. A read-only one still answers, with nothing stored.
TEST_F(DamagedState, MissingOrReadOnlyApplicationFolder) {
    const Answer missing = askToken(appDir_ + "/missing/app", MERCHANT);
    EXPECT_TRUE(missing.token.empty());
    EXPECT_EQ("DeviceAuthenticationException", Json::parse(missing.error, nullptr, false).value("name", ""))
        << missing.error;
    EXPECT_FALSE(std::filesystem::exists(appDir_ + "/missing"));

    const std::string fresh = sim().makeAppDir();
    const std::string parameters = zeltest::readFile(fresh + PARAMETERS_FILE);
    {
        ModeScope protect(fresh, 0500);
        EXPECT_TRUE(childGetsToken(fresh, MERCHANT));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh + TOKEN_DIR));
    EXPECT_EQ(parameters, zeltest::readFile(fresh + PARAMETERS_FILE));
}

// A parameters file that cannot be read gives the defaults to readers and is
// left as it was; a read-only one keeps its settings against a write.
TEST_F(DamagedState, DamagedParametersFile) {
    const Proxy stored{"proxy.example", 3128, HTTP};
    const Proxy defaults{};
    storeProxy(appDir_, stored);
    ASSERT_EQ(stored, readProxy(appDir_));
    const std::string file = appDir_ + PARAMETERS_FILE;
    const std::string good = zeltest::readFile(file);

    for (const std::string& content :
         {std::string("{\"zelEnvironment\":\"test\",\"connectTo\":["), std::string(), std::string("\xff\xfe", 2)}) {
        zeltest::writeFile(file, content);
        EXPECT_EQ(defaults, readProxy(appDir_)) << content;
        EXPECT_EQ(content, zeltest::readFile(file));
    }
    zeltest::writeFile(file, good);

    {
        ModeScope protect(file, 0000);
        EXPECT_EQ(0, zeltest::runBoundByFileModes([&] { ::_exit(readProxy(appDir_) == defaults ? 0 : 1); }));
    }
    {
        ModeScope protect(file, 0400);
        EXPECT_EQ(0, zeltest::runBoundByFileModes([&] {
                      storeProxy(appDir_, Proxy{"other.example", 8080, SOCKS});
                      ::_exit(readProxy(appDir_) == stored ? 0 : 1);
                  }));
    }
    EXPECT_EQ(good, zeltest::readFile(file));

    // A call with the corrupt file: no reroute, a clean failure, no rewrite.
    const std::string corrupt = "{\"zelEnvironment\":\"test\",\"connectTo\":[";
    zeltest::writeFile(file, corrupt);
    const Answer answer = askToken(appDir_, MERCHANT);
    EXPECT_TRUE(answer.token.empty());
    EXPECT_TRUE(Json::parse(answer.error, nullptr, false).is_object()) << answer.error;
    EXPECT_EQ(corrupt, zeltest::readFile(file));
    EXPECT_EQ(earlierTokens_, zeltest::readFile(appDir_ + TOKEN_FILE));
}

// A full disk (the file size limit of a child process, with SIGXFSZ ignored):
// nothing new can be stored, the call still gets its token, and both files
// keep what they held.
TEST_F(DamagedState, FullDiskKeepsWhatWasStored) {
    const std::string parameters = zeltest::readFile(appDir_ + PARAMETERS_FILE);
    const rlim_t limit = static_cast<rlim_t>(std::min(earlierTokens_.size(), parameters.size()));
    const int status = zeltest::runWithFileSizeLimit(limit, [&] {
        const Answer answer = askToken(appDir_, MERCHANT);
        storeProxy(appDir_, Proxy{"proxy.example", 3128, HTTP});
        ::_exit(answer.token.empty() ? 3 : 0);
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(earlierTokens_, zeltest::readFile(appDir_ + TOKEN_FILE));
    EXPECT_EQ(parameters, zeltest::readFile(appDir_ + PARAMETERS_FILE));
}
