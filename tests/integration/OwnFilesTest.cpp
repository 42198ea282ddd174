// The files the library keeps under an application path, against a local user
// who prepared that path beforehand: loose modes end owner-only, files of
// another user are neither read nor written, symbolic links are never
// followed to create a file, and an empty path is refused. The file cases run
// in a child process that drops the capabilities overriding file modes, so
// they also hold when the tests run as root.
#include "LogCapture.h"
#include "PlatformSimEnvironment.h"
#include "ScratchDir.h"
#include "proxy_settings.h"
#include "tarvex/zelconnector/P720Context.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/credentials/TokenFileLock.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/models/TokenData.h"
#include "zel_connector.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

using tarvex::zelconnector::P720Context;
using tarvex::zelconnector::TokenFileLock;
using tarvex::zelconnector::TokenStorage;
using tarvex::zelconnector::models::TokenData;
using zeltest::PlatformSim;
using zeltest::PlatformSimEnvironment;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT = "3c2b1a09-8f7e-4d6c-9b5a-4e3d2c1b0a9f";
const std::string TOKEN_DIR = "/ZEL_TMP";
const std::string TOKEN_FILE = "/ZEL_TMP/p720_services.json";
const std::string PARAMETERS_FILE = "/P720Parameters.json";
const uid_t OTHER_USER = 65534;  // nobody

PlatformSim& sim() { return PlatformSimEnvironment::sim(); }

// The merchant's token through the context of `appDir`, or the text thrown.
std::string tokenOrError(const std::string& appDir) {
    try {
        return P720Context::getInstance(appDir)->getToken(MERCHANT);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// The next context is built afresh, as in a new process.
void forgetContext() { P720Context::getInstance(sim().makeAppDir()); }

// An application path prepared by someone else: the token folder and file
// exist with the given modes; the file holds an entry of its own.
std::string preparedAppDir(mode_t folderMode, mode_t fileMode) {
    const std::string appDir = sim().makeAppDir();
    ::mkdir((appDir + TOKEN_DIR).c_str(), folderMode);
    ::chmod((appDir + TOKEN_DIR).c_str(), folderMode);
    zeltest::writeFile(appDir + TOKEN_FILE, R"({"planted":{"accessToken":"theirs"}})");
    ::chmod((appDir + TOKEN_FILE).c_str(), fileMode);
    return appDir;
}

}  // namespace

// Whatever modes the folder and file had, the library's next write leaves
// them readable by their owner only.
TEST(OwnFiles, LooseModesEndOwnerOnly) {
    const struct {
        mode_t folder;
        mode_t file;
    } cases[] = {{0720, 0600}, {0777, 0666}, {0750, 0640}, {0700, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.file));
        sim().reset();
        const std::string appDir = preparedAppDir(c.folder, c.file);
        forgetContext();
        EXPECT_EQ(0, zeltest::runBoundByFileModes([&] {
                      const std::string token = tokenOrError(appDir);
                      if (Json::parse(token, nullptr, false).is_object()) std::fprintf(stderr, "%s\n", token.c_str());
                      ::_exit(Json::parse(token, nullptr, false).is_object() ? 1 : 0);
                  }));
        EXPECT_EQ(0700, zeltest::fileMode(appDir + TOKEN_DIR));
        EXPECT_EQ(0600, zeltest::fileMode(appDir + TOKEN_FILE));
        const Json stored = Json::parse(zeltest::readFile(appDir + TOKEN_FILE), nullptr, false);
        EXPECT_TRUE(stored.contains(MERCHANT)) << stored;
        EXPECT_TRUE(stored.contains("planted")) << stored;
    }
}

// A token folder or file that belongs to another user is neither read nor
// written: the call fails with an error record before anything is sent.
TEST(OwnFiles, TokenFolderOrFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user can only be made as root";
    const struct {
        const char* name;
        std::string foreign;  // what belongs to the other user
    } cases[] = {{"token folder", TOKEN_DIR}, {"token file", TOKEN_FILE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().reset();
        const std::string appDir = preparedAppDir(0777, 0666);
        ASSERT_EQ(0, ::chown((appDir + c.foreign).c_str(), OTHER_USER, OTHER_USER));
        const std::string planted = zeltest::readFile(appDir + TOKEN_FILE);
        forgetContext();
        EXPECT_EQ(0, zeltest::runBoundByFileModes([&] {
                      const Json error = Json::parse(tokenOrError(appDir), nullptr, false);
                      const bool refused = error.is_object() && error.value("name", "") == "Exception" &&
                                           error.value("code", 0) == 15 &&
                                           error.value("message", "").find("another user") != std::string::npos;
                      if (!refused) std::fprintf(stderr, "not refused: %s\n", error.dump().c_str());
                      ::_exit(refused ? 0 : 1);
                  }));
        EXPECT_EQ(planted, zeltest::readFile(appDir + TOKEN_FILE));
        EXPECT_EQ(0666, zeltest::fileMode(appDir + TOKEN_FILE));
        EXPECT_TRUE(sim().requests("auth").empty()) << sim().requests("auth");
        if (c.foreign == TOKEN_DIR) {
            EXPECT_FALSE(std::filesystem::exists(appDir + TOKEN_FILE + TokenFileLock::SUFFIX));  // nothing made there
        }
    }
}

// A dangling symbolic link in place of one of the library's files: whatever
// the library does with that file, the link's target never appears.
TEST(OwnFiles, DanglingLinksNeverMakeTheirTargetAppear) {
    zeltest::ScratchDir dir;
    const std::string app = dir / "app";
    const struct {
        const char* name;
        std::string link;
        std::function<void()> action;
    } cases[] = {
        {"parameters file, read", app + PARAMETERS_FILE,
         [&] {
             ProxySettings settings{};
             getProxySettings(app.c_str(), &settings);
             freeProxySettings(&settings);
         }},
        {"parameters file, written", app + PARAMETERS_FILE,
         [&] {
             ProxySettings settings{};
             initProxySettings(&settings, "proxy", 5, 3128, HTTP);
             setProxySettings(app.c_str(), &settings);
             freeProxySettings(&settings);
         }},
        {"token file", app + TOKEN_FILE,
         [&] {
             TokenStorage storage(app);
             storage.exist();
             storage.storeToken(MERCHANT, TokenData("a", 1, "r", "c"));
         }},
        {"token lock", app + TOKEN_FILE + TokenFileLock::SUFFIX,
         [&] { TokenFileLock lock(app + TOKEN_FILE, std::chrono::steady_clock::now()); }},
        {"log file", dir / "log.txt",
         [&] {
             zeltest::LogCapture capture(6);
             ::setenv("ZEL_LOG_FILE", (dir / "log.txt").c_str(), 1);
             ZEL_LOG(ZEL_LOG_ERROR, "a record");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(app);
        std::filesystem::remove(dir / "log.txt");
        std::filesystem::create_directories(app + TOKEN_DIR);
        const std::string target = dir / "target";
        ASSERT_EQ(0, ::symlink(target.c_str(), c.link.c_str()));
        EXPECT_EQ(0, zeltest::runBoundByFileModes([&] { c.action(); }));
        EXPECT_FALSE(std::filesystem::exists(target));
        std::filesystem::remove(target);
    }
}
